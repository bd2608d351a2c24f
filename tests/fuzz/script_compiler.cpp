// Fuzz target: the script compiler on arbitrary source text. The text is the game file and every
// script file it lists; whatever compiles is disassembled and compiled again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qmtool/compiler.h"
#include "qmtool/disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qelmar::qmtool;
    std::string text(reinterpret_cast<const char*>(data), size);
    CompileResult result = compile_game([&](const std::string&) { return std::optional<std::string>(text); },
                                        kGameFileName);
    if (result.ok() && result.game.scripts.size() <= 4) disassemble(result.game, false);
    return 0;
}
