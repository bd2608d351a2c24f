// A back-end: the platform services the engine uses, built together by one factory per
// back-end (sdl/backend.h, headless/backend.h).
#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/window.h"

namespace qelmar::platform {

struct Backend {
    bool headless = true;
    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<InputDevice> input;
};

} // namespace qelmar::platform
