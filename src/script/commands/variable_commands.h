// The variable commands: INT, REAL, STR (declarations), LET (assignment), VAROP, VARINFO.
#pragma once

#include "script/runtime.h"

namespace qelmar::script {

void bind_variable_commands(CommandTable& table);

// Full-width and half-width forms of Shift-JIS texts.
std::string to_full_width(std::string_view text);
std::string to_half_width(std::string_view text);

} // namespace qelmar::script
