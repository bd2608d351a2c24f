// The SDL audio device.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"

namespace qelmar::platform {

// Opens the SDL audio output; nullptr with `error` set when there is none. `sink`, when set, also
// receives everything played (on SDL's audio thread).
std::unique_ptr<AudioDevice> open_sdl_audio(std::string& error, AudioSink sink = {});

} // namespace qelmar::platform
