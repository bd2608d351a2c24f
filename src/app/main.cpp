/*
 * Program entry: parses the command line, then either prints a message and exits with the parser's
 * status, lists the unbound commands, or runs the game and returns its exit status.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/shell_loop.h"
#include "format/executable_format.h"

namespace {

// Marks this program as the engine, for `qmtool bundle`; kept although nothing reads it.
[[gnu::used]] constexpr char kEngineMarker[] = "qelmar engine: games may be appended to this file";
// Fails the build unless the marker is exactly the expected head followed directly by the expected
// tail.
static_assert(
    std::string_view(kEngineMarker).starts_with(qelmar::executable_format::kEngineMarkerHead) &&
    std::string_view(kEngineMarker).ends_with(qelmar::executable_format::kEngineMarkerTail) &&
    std::string_view(kEngineMarker).size() ==
        qelmar::executable_format::kEngineMarkerHead.size() +
            qelmar::executable_format::kEngineMarkerTail.size());

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto parsed = qelmar::app::parse_command_line(args);
    if (!parsed.options) {
        // Help and version text (status 0) go to standard output; argument errors (status 2) go to
        // standard error.
        std::fputs(parsed.message.c_str(), parsed.exit_status == 0 ? stdout : stderr);
        return parsed.exit_status;
    }
    if (parsed.options->list_unbound) {
        qelmar::app::print_unbound_commands();
        return 0;
    }
    return qelmar::app::run_game(*parsed.options);
}
