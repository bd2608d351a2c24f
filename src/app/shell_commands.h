// The system variables the engine shell answers: dates and clocks, the machine, the command line,
// folders, counters and settings.
#pragma once

#include "script/runtime.h"

namespace qelmar::app {

void bind_shell_variables(script::SystemVariables& variables);

} // namespace qelmar::app
