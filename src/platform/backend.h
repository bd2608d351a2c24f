// A back-end: the platform services the engine uses, built together by one factory per
// back-end (sdl/backend.h, headless/backend.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio.h"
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
    // Opens the sound output when the sound starts: `origin_ms` is the engine clock at which its
    // stream begins (for a device that follows the clock), `sink` also receives the mix. nullptr,
    // with `error` set, when there is no output.
    std::function<std::unique_ptr<AudioDevice>(uint32_t origin_ms, AudioSink sink,
                                               std::string& error)>
        open_audio;
};

} // namespace qelmar::platform
