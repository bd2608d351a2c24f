// What the engine accepts in the compiled files of a game: the loaders refuse more, and qmtool's
// compiler refuses to write more, so that a game that compiles also starts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar::compiled_files {

inline constexpr int32_t kMaxErrorTexts = 256;
inline constexpr int32_t kMaxCommands = 256;
inline constexpr int32_t kMaxVariableNumber = 65535;
inline constexpr int32_t kMaxScripts = 65536;
inline constexpr int32_t kMaxLabels = 65536; // GOSUB's label index, resolved at load, is 16 bits
inline constexpr int kMaxDimensions = 8;
inline constexpr int64_t kMaxElements = 4000000; // of one variable, its dimensions multiplied

// The main window's logical size: 0 x 0 (the desktop's size) or within these bounds.
inline constexpr int32_t kMinWidth = 128, kMaxWidth = 8192, kMinHeight = 16, kMaxHeight = 8192;
inline constexpr size_t kMaxTitleBytes = 128;
inline constexpr int32_t kMaxFrameThreadMode = 1; // 0 or 1

} // namespace qelmar::compiled_files
