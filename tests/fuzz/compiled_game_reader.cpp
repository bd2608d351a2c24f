// Fuzz target: reading a compiled game back (the disassembler's input). The first byte chooses
// which file of a small valid game the rest of the input replaces; whatever reads is
// disassembled.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "qmtool/compiler.h"
#include "qmtool/disassembler.h"
#include "qmtool/game_reader.h"
#include "format/compiled_files.h"

namespace {

const std::map<std::string, std::vector<uint8_t>>& base_game() {
    static const auto files = [] {
        using namespace qelmar::qmtool;
        // A small game: the command definitions up to RETURN, few variables (every input decodes
        // every file of the game again).
        const std::string source = "commands 78\nsystem_variables none\nsystem int SYS.CLOCK\n"
                                   "global int x = 1\nglobal str s = \"t\"\n*SYSTEM_START\nIF x\n"
                                   "LET s += \"u\"\nIFEND\nGOSUB *SUB(1)\n*SUB\nRETURN 2\n";
        auto compiled = compile_game([&](const std::string&) { return std::optional<std::string>(source); },
                                     kGameFileName);
        auto written = qelmar::format::encode_game(compiled.game);
        std::map<std::string, std::vector<uint8_t>> named; // by the engine's names
        for (auto& [name, bytes] : written) {
            std::string engine_name = name;
            engine_name[5] = '\\';
            named[engine_name] = bytes;
        }
        return named;
    }();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qelmar::qmtool;
    if (size == 0) return 0;
    auto files = base_game();
    auto chosen = files.begin();
    std::advance(chosen, data[0] % files.size());
    chosen->second.assign(data + 1, data + size);
    GameFileReader reader = [&](std::string_view name) -> std::optional<std::vector<uint8_t>> {
        auto it = files.find(std::string(name));
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    ReadResult read = read_game(reader, "qmbin");
    if (read.game && read.game->scripts.size() <= 4) disassemble(*read.game, false);
    return 0;
}
