/*
 * Dispatches a qmtool command line: the first argument picks a Subcommand from a fixed table by
 * exact name, and the remaining arguments go to its run function. Help and version flags are
 * answered before any dispatch, and an unknown or missing command exits with 2.
 */
#include "qmtool/subcommands.h"

#include <cstdio>

#include "qmtool/pack_commands.h"

namespace qelmar::qmtool {

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> list = {
        // Subcommands are added here as they are built.
        kPackCommand, kUnpackCommand, kListCommand, kVerifyCommand, kBundleCommand,
    };
    return list;
}

namespace {

void print_help() {
    std::printf("Usage: qmtool COMMAND [ARGUMENTS...]\n"
                "The authoring and inspection kit for qelmar games.\n\nCommands:\n");
    for (const auto& s : subcommands()) std::printf("  %-10s %s\n", s.name, s.summary);
    std::printf("\n'qmtool COMMAND --help' describes one command.\n");
}

} // namespace

int run_qmtool(const Args& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_help();
        // An explicit help request succeeds, but an empty command line prints the same text and
        // exits 2 for unusable arguments.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::printf("qmtool 0.1.0\n");
        return 0;
    }
    for (const auto& s : subcommands()) {
        if (args[0] != s.name) continue;
        Args rest(args.begin() + 1, args.end());
        // A help flag anywhere in the subcommand's arguments wins over running it; for example,
        // "pack a.qpf -h" prints only the usage and returns 0.
        for (const auto& a : rest) {
            if (a == "--help" || a == "-h") {
                std::printf("%s", s.usage);
                return 0;
            }
        }
        return s.run(rest);
    }
    std::fprintf(stderr, "qmtool: unknown command '%s'\nTry 'qmtool --help'.\n", args[0].c_str());
    return 2;
}

} // namespace qelmar::qmtool
