#include "script/runtime.h"

namespace qelmar::script {

Runtime::Runtime() {
    option_switches.fill(1);
    commands.resize(kCommandCount);
}

const CommandDefinition& Runtime::command(int code) const {
    static const CommandDefinition none;
    return code >= 0 && size_t(code) < commands.size() ? commands[size_t(code)] : none;
}

std::string_view Runtime::script_path(uint16_t number) const {
    return number < script_paths.size() ? std::string_view(script_paths[number]) : std::string_view();
}

} // namespace qelmar::script
