// The data appended to a packed executable, shared by the engine and the bundler. At file offset R
// lies a 16-byte header: magic "QMER", the offset of the pack data from R (u32), the size of the
// preview picture that follows the header (u32; non-zero makes a screensaver), 4 bytes unused.
// A Windows executable keeps R in resource "QM_RES" 201; a qelmar executable keeps it in a
// 16-byte trailer at the very end of the file: magic "QMRES201", R (u32), 4 bytes zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelmar::executable_format {

inline constexpr std::string_view kAppendedMagic = "QMER";
inline constexpr size_t kAppendedHeaderSize = 16;
inline constexpr std::string_view kTrailerMagic = "QMRES201";
inline constexpr size_t kTrailerSize = 16;
// R's value when nothing is appended.
inline constexpr uint32_t kNothingAppended = 4;

// The text that marks the engine's own executable (the entry point carries it whole): games are
// appended only to a file that holds it. It is given here in two halves, so that a program that
// looks for it (qmtool) does not hold it whole itself.
inline constexpr std::string_view kEngineMarkerHead = "qelmar engine: ";
inline constexpr std::string_view kEngineMarkerTail = "games may be appended to this file";

} // namespace qelmar::executable_format
