// The sound subsystem's commands (SOUND, SOUNDDEL, SOUNDGET) and system variables, and the start
// of the sound output.
#pragma once

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::sound {

void bind_sound(script::CommandTable& table, script::SystemVariables& variables);

// Opens the back-end's sound output (capturing it when the command line asks) and starts the
// sound system in the game's sound mode; with virtual time its passes follow the clock. Returns
// 0, or -1 when the engine must end.
int start_sound(Engine& e);

} // namespace qelmar::sound
