// The disassembler: a compiled game (as read back into the writer's model) to source files that
// the compiler turns into the same game. It writes the most readable form first, compiles what it
// wrote, and writes the statements whose compiled form differs more literally, until the round
// trip is exact.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "format/compiled_files.h"

namespace qelmar::qmtool {

struct SourceFileText {
    std::string path; // relative to the source folder, "/" between folders
    std::string text; // UTF-8
};

struct DisassembleResult {
    std::vector<SourceFileText> files; // files[0] is the game file
    // Fields of the game that the source does not carry exactly (empty when the round trip is
    // exact).
    std::vector<std::string> differences;
};

// `single_file`: everything goes into the game file (for a game with at most one script; a game
// with more gets a file per script all the same).
DisassembleResult disassemble(const format::Game& game, bool single_file);

// A difference between two games in what the engine reads from them.
struct Difference {
    enum class Kind { Game, Instruction, Variable, Label } kind = Kind::Game;
    int script = -1; // position in the script list (Instruction)
    int index = -1;  // instruction, variable record or label (in the first game's order)
    std::string message;
};

// Compares every field that the engine reads (the unread fields and the load-time bytes of GOSUB
// label records are left out).
std::vector<Difference> compare_games(const format::Game& a, const format::Game& b);

} // namespace qelmar::qmtool
