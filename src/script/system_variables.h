// System variables (numbers below 1000): values the engine answers when a script reads them, and
// the few that a script may assign.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qelmar {
class Engine;
}

namespace qelmar::script {

inline constexpr int kSystemVariableCount = 1000;

// Reads system variable `number` with its indexes (none: index 0). Returns false after a report.
bool read_system_integer(Engine& e, int32_t number, std::span<const int64_t> indexes,
                         int64_t& out);
bool read_system_real(Engine& e, int32_t number, std::span<const int64_t> indexes, double& out);
bool read_system_text(Engine& e, int32_t number, std::span<const int64_t> indexes,
                      std::string& out);

// Assignment to a system variable of its declared type; false when the variable does not take
// assignment (the caller reports 101150).
bool write_system_integer(Engine& e, int32_t number, int64_t value);
bool write_system_text(Engine& e, int32_t number, std::string_view value);

} // namespace qelmar::script
