// Calculation and script-list commands: MATH (functions, random numbers, CRC-32), ZOOMCALC (a
// position and scale calculation over two arrays) and SCRIPTINFO.
#pragma once

#include "script/runtime.h"

namespace qelmar::script {

void bind_calculation_commands(CommandTable& table);

} // namespace qelmar::script
