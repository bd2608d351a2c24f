// The script compiler: a game's source files (docs/script-language.md) to the compiled files of
// "qmbin". Every error of the source is collected with its file, line and column.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qmtool/symbols.h"
#include "format/compiled_files.h"

namespace qelmar::qmtool {

struct Diagnostic {
    std::string file; // as the source reader names it
    int line = 0;
    int column = 0;
    std::string message;
};
// "file:line:column: message"
std::string to_string(const Diagnostic& d);

// The text of a source file by its path relative to the source folder ("/" separates folders),
// or nullopt when it cannot be read.
using SourceReader = std::function<std::optional<std::string>(const std::string& path)>;

struct CompileResult {
    format::Game game;
    Symbols symbols; // the names the game declares
    std::vector<Diagnostic> diagnostics;
    bool ok() const { return diagnostics.empty(); }
};

// Compiles the game whose game file is `game_file`. `key` replaces the game's scramble key.
CompileResult compile_game(const SourceReader& read, const std::string& game_file,
                           const std::optional<std::string>& key = std::nullopt);

// The file name the game file has in a source folder.
inline constexpr const char* kGameFileName = "game.qms";

} // namespace qelmar::qmtool
