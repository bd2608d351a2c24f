// Commands of the engine shell, and the binding of every subsystem's commands.
#pragma once

#include "script/runtime.h"

namespace qelmar::app {

// Binds the handlers of all subsystems into the command table.
void bind_all_commands(script::CommandTable& table);

} // namespace qelmar::app
