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

#include "writer/compiled_files.h"

namespace qelmar::qmtool {

// One compiled file of a game by the name the engine looks it up with ("qmbin\qmc.qbn"), or
// nullopt when the game has none. Every file the disassembler reads goes through this.
using GameFileReader = std::function<std::optional<std::vector<uint8_t>>(std::string_view name)>;

// The files of a game as the engine finds them: a game folder (loose in "qmbin", or in the
// folder's packs) or a packed executable (its appended pack). nullopt, with `error` set, when
// `game` is neither.
std::optional<GameFileReader> game_files(const std::filesystem::path& game, std::string& error);

struct ReadResult {
    std::optional<writer::Game> game;
    std::string error; // why the game could not be read
    // Files whose first bytes, which the engine skips (magic and padding), differ from what
    // compile writes: the source cannot carry them. One message each.
    std::vector<std::string> unread_differences;
};

// Reads a game; `key` is the key string of its scramble key.
ReadResult read_game(const GameFileReader& files, std::string_view key);

// The argument records whose length field holds a number instead of the length of expression
// code: the instruction numbers that IF (records 2 and 3), ELSE and LOOP (record 2) jump to, and
// TEXTWAIT's message identification (record 1, whose first eight bytes are two numbers).
bool is_number_record(uint8_t command, size_t record);

} // namespace qelmar::qmtool
