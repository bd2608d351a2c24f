// What the compiler writes when a game does not say otherwise: the error-text catalogue, the
// runtime library's error texts and the key table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qelmar::qmtool {

// The error texts (Shift-JIS) for the codes whose texts are the game's, in code order.
const std::vector<std::pair<int32_t, std::string>>& default_error_texts();

// The 37 texts of the runtime library's error numbers 0 to 36 (ASCII).
const std::vector<std::string>& default_runtime_error_texts();

// Key number n reads input code n.
std::array<uint8_t, 256> default_key_table();

} // namespace qelmar::qmtool
