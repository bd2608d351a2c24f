// Reading a compiled game back into the writer's model: every field the engine reads, so that
// writing the model again gives a game that behaves the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/compiled_files.h"

namespace qelmar::qmtool {

// One compiled file of a game by the name the engine looks it up with ("qmbin\qmc.qbn"), or
// nullopt when the game has none. Every file the disassembler reads goes through this.
using GameFileReader = std::function<std::optional<std::vector<uint8_t>>(std::string_view name)>;

// The files of a game as the engine finds them: a game folder (loose in "qmbin", or in the
// folder's packs) or a packed executable (its appended pack). nullopt, with `error` set, when
// `game` is neither.
std::optional<GameFileReader> game_files(const std::filesystem::path& game, std::string& error);

struct ReadResult {
    std::optional<format::Game> game;
    std::string error; // why the game could not be read
    // Files whose tag (the first four bytes, which the engine does not read) differs from the
    // one compile writes: the source cannot carry it. One message each.
    std::vector<std::string> tag_differences;
};

// Reads a game; `key` is the key string of its scramble key.
ReadResult read_game(const GameFileReader& files, std::string_view key);

} // namespace qelmar::qmtool
