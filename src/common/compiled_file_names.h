// The names under which the compiled files of a game are found (logical names: backslashes).
#pragma once

namespace qelmar::compiled_files {

inline constexpr const char* kConfiguration = "qmbin\\qmcfg.qbn";
inline constexpr const char* kErrorTexts = "qmbin\\qme.qbn";
inline constexpr const char* kCommands = "qmbin\\qmc.qbn";
inline constexpr const char* kSummary = "qmbin\\qmt.qbn";
inline constexpr const char* kScriptList = "qmbin\\qmt_list.qbn";
inline constexpr const char* kVariables = "qmbin\\qmv.qbn";
inline constexpr const char* kLabels = "qmbin\\qml.qbn";

} // namespace qelmar::compiled_files
