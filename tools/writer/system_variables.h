// The system variables a compiled game declares (numbers below 1000) and their types.
#pragma once

#include <cstdint>

#include "writer/compiled_files.h"

namespace qelmar::writer {

// 1 integer, 2 real, 3 string; 0 for a number without a system variable.
uint8_t system_variable_type(int number);

// Adds a declaration (scope 3) for every system variable.
void declare_system_variables(Game& game);

} // namespace qelmar::writer
