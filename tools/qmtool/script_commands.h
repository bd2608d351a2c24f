// qmtool's script commands: compile (source to a loose compiled game) and disasm (back).
#pragma once

#include "qmtool/subcommands.h"

namespace qelmar::qmtool {

extern const Subcommand kCompileCommand;
extern const Subcommand kDisasmCommand;

} // namespace qelmar::qmtool
