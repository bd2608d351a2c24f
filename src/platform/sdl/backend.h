// The SDL2 back-end: real windows and events, SDL message boxes, clipboard, mouse and joysticks.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace qelmar::platform {

// nullptr, with `error` set, when no display can be opened.
std::unique_ptr<Backend> open_sdl_backend(std::string& error);

} // namespace qelmar::platform
