// SDL scancodes to the Windows virtual-key numbers that the engine's input codes use.
#pragma once

#include <SDL.h>

namespace qelmar::platform {

// 0 for a key the engine does not know.
int virtual_key_of(SDL_Scancode code);

} // namespace qelmar::platform
