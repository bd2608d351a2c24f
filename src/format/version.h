// The version of the compiled-script and pack formats this engine reads and writes.
#pragma once

#include <cstdint>

namespace qelmar::format {

inline constexpr int32_t kFormatVersion = 494;

} // namespace qelmar::format
