/*
 * Builds the runtime's default state and gives bounds-checked lookups into its command table and
 * script path list.
 */
#include "script/runtime.h"

namespace qelmar::script {

Runtime::Runtime(RunState& run_state, diagnostics::Reporter& reporter_, platform::Clock& clock_,
                 resources::Files& files_)
    : run(run_state), reporter(reporter_), clock(clock_), files(files_) {
    // All 128 option switches start at 1.
    option_switches.fill(1);
    // Sizing the table to kCommandCount lets every known code index it before the command file is
    // loaded.
    commands.resize(kCommandCount);
}

const format::CommandDef& Runtime::command(int code) const {
    // An out-of-range code gets one shared default-constructed definition instead of an
    // out-of-bounds access.
    static const format::CommandDef none;
    return code >= 0 && size_t(code) < commands.size() ? commands[size_t(code)] : none;
}

std::string_view Runtime::script_path(uint16_t number) const {
    // An unknown script number gives an empty path.
    return number < script_paths.size() ? std::string_view(script_paths[number]) : std::string_view();
}

} // namespace qelmar::script
