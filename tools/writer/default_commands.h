// The command definitions that qmtool writes into the command definition file by default: for
// every command code its name and, per argument slot, the argument's name, kind and range class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::writer {

enum ArgumentKind : uint8_t { kNumeric = 0, kString = 1, kRaw = 2 };

struct ArgumentDef {
    std::string name;
    uint8_t kind;        // ArgumentKind: 0 numeric, 1 string, 2 raw (the handler evaluates it)
    uint8_t range_class; // what the parameter fetch accepts for a numeric value (0 = anything)
};

struct CommandDef {
    std::string name;
    std::vector<ArgumentDef> arguments; // arguments[s] is slot s
};

// The 119 command definitions qmtool writes by default; index = command code.
const std::vector<CommandDef>& default_command_definitions();

// The code of a command name (ASCII, case-insensitive), or -1.
int command_code(std::string_view name);

} // namespace qelmar::writer
