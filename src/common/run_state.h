// The flags that every loop of the engine tests: the quit flag, whether the main loop still
// runs, and whether scripts and sounds wait for the main window to become active again.
#pragma once

#include <cstdint>

namespace qelmar {

struct RunState {
    uint8_t quit = 0;     // non-zero: the engine is ending (a fatal report writes 1)
    bool running = true;  // false once the main window is gone: the main loop ends
    bool paused = false;  // the main window is inactive
    bool background_mode = false; // keep running while inactive

    // Scripts and sounds wait while the main window is inactive, unless background mode is on.
    bool waiting() const { return paused && !background_mode; }
};

} // namespace qelmar
