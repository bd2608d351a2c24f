// The subcommands of qmtool. Each takes its own arguments (after the subcommand's name) and
// returns the process exit status: 0 success, 1 failure, 2 unusable arguments.
#pragma once

#include <string>
#include <vector>

namespace qelmar::qmtool {

using Args = std::vector<std::string>;

struct Subcommand {
    const char* name;
    const char* summary; // one line for `qmtool --help`
    const char* usage;   // the whole text for `qmtool NAME --help`
    int (*run)(const Args& args);
};

// Every subcommand, in the order `qmtool --help` lists them.
const std::vector<Subcommand>& subcommands();

// Runs qmtool with its whole argument list (argv[0] excluded).
int run_qmtool(const Args& args);

} // namespace qelmar::qmtool
