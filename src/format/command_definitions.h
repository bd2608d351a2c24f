// The command definitions of the command definition file: for every command code its name and,
// per argument slot, the argument's name, kind and range class; and the definitions qmtool
// writes by default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/commands.h"

namespace qelmar::format {

enum ArgumentKind : uint8_t { kNumeric = 0, kString = 1, kRaw = 2 };

struct ArgumentDef {
    std::string name;
    uint8_t kind = kNumeric; // ArgumentKind: the raw kind leaves the evaluation to the handler
    uint8_t range_class = 0; // what the parameter fetch accepts for a numeric value (0 = anything)
};

struct CommandDef {
    std::string name;
    std::vector<ArgumentDef> arguments; // arguments[s] is slot s
};

// The 119 command definitions qmtool writes by default; index = command code.
const std::vector<CommandDef>& default_command_definitions();

} // namespace qelmar::format
