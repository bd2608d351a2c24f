/*
 * Holds the program's version string as a compile-time constant.
 */
#pragma once

namespace qelmar::app {
inline constexpr const char* kVersion = "0.1.0";
}
