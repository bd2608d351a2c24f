/*
 * Gives each command code its default name from QELMAR_COMMANDS, whose order makes the array index
 * equal the code, and maps names back to codes.
 */
#include "format/commands.h"

#include <array>

#include "common/sjis.h"

namespace qelmar::format {
namespace {

constexpr std::array<std::string_view, kCommandCount> kNames = {
#define QELMAR_COMMAND_NAME(id, name) name,
    QELMAR_COMMANDS(QELMAR_COMMAND_NAME)
#undef QELMAR_COMMAND_NAME
};

} // namespace

std::string_view default_command_name(int code) {
    return code >= 0 && code < kCommandCount ? kNames[size_t(code)] : std::string_view();
}

int command_of_name(std::string_view name) {
    for (int code = 0; code < kCommandCount; ++code)
        if (sjis_iequal(kNames[size_t(code)], name)) return code;
    return -1;
}

// Codes outside 0 to 118 get an empty name, so they are not reported as unused.
bool is_unused_code(int code) { return default_command_name(code).starts_with("UNUSED"); }

} // namespace qelmar::format
