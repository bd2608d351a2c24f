// qmtool's pack archive commands.
#pragma once

#include "qmtool/subcommands.h"

namespace qelmar::qmtool {

extern const Subcommand kPackCommand;
extern const Subcommand kUnpackCommand;
extern const Subcommand kListCommand;
extern const Subcommand kVerifyCommand;
extern const Subcommand kBundleCommand;

} // namespace qelmar::qmtool
