// The names under which the compiled files of a game are found (logical names: backslashes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qelmar::compiled_files {

inline constexpr const char* kConfiguration = "qmbin\\qmcfg.qbn";
inline constexpr const char* kErrorTexts = "qmbin\\qme.qbn";
inline constexpr const char* kCommands = "qmbin\\qmc.qbn";
inline constexpr const char* kSummary = "qmbin\\qmt.qbn";
inline constexpr const char* kScriptList = "qmbin\\qmt_list.qbn";
inline constexpr const char* kVariables = "qmbin\\qmv.qbn";
inline constexpr const char* kLabels = "qmbin\\qml.qbn";

// The bytecode file of script n: "qmbin\qmt00012.qbn".
inline std::string script_file_name(uint16_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "qmbin\\qmt%05d.qbn", number);
    return name;
}

} // namespace qelmar::compiled_files
