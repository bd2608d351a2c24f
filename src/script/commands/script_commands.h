// The script subsystem's commands and system variables: variables, control flow, threads,
// calculations, the parameter-only codes, and the system variables the runtime answers.
#pragma once

#include "script/runtime.h"

namespace qelmar::script {

void bind_script(CommandTable& table, SystemVariables& variables);

} // namespace qelmar::script
