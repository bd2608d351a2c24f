// The save, load and file commands: SAVE, LOAD, SAVECLEAR, FILEREAD, FILEOP, FILEINFO and
// MOVIEINFO.
#pragma once

#include "script/runtime.h"

namespace qelmar::persistence {

void bind_persistence(script::CommandTable& table, script::SystemVariables& variables);

} // namespace qelmar::persistence
