// Fuzzes the compiled-file loaders, the expression evaluator and the commands: the input
// replaces one file of a small valid game (or becomes the sections of a bytecode file, expression
// code, or a well-formed program of control-flow, thread and calculation commands), and the
// engine starts and runs a few frame steps. Nothing may crash; reports are fine.
#include <cstddef>
#include <cstdint>
#include <map>

#include "engine/engine.h"
#include "common/byte_writer.h"
#include "script/evaluator.h"
#include "script/loader.h"
#include "script_programs.h"
#include "support/test_engine.h"

using namespace qelmar;
using qelmar::format::Expr;

namespace {

struct Fixture {
    std::map<std::string, std::vector<uint8_t>> files;
    Fixture() {
        test::GameBuilder b;
        b.game.config.width = 128; // a small window keeps each run cheap
        b.game.config.height = 16;
        // A sample of the system variables (every input loads every declaration again).
        std::erase_if(b.game.variables, [](const format::VariableDecl& v) {
            return v.number % 16 != 0 && !(v.number >= 48 && v.number <= 70);
        });
        int n = b.global(1, {4});
        b.global(3, {}, 0, 0, Expr::text("s"));
        b.let(Expr::element(n, {1}), Expr::integer(3));
        b.end();
        files = format::encode_game(b.game);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs the game with file `name` replaced by `bytes`.
void run_game(const std::string& name, std::vector<uint8_t> bytes) {
    auto files = fixture().files;
    files[name] = std::move(bytes);
    test::TestEngine engine(std::move(files), "qmbin");
    fuzz::prepare_engine(engine.engine());
    if (engine.start() == 0) engine.run(3);
}

// A bytecode file whose header agrees with its sections: the payload fills the sections.
std::vector<uint8_t> bytecode_from(const uint8_t* data, size_t size) {
    size_t count = size > 0 ? data[0] % 16 : 0;
    size_t s1 = count * 4, s4 = count * 4;
    size_t rest = size > 1 ? size - 1 : 0;
    size_t s2 = std::min(rest / 2 / 12 * 12, size_t(240));
    size_t s3 = rest - s2;
    std::vector<uint8_t> payload(data + (size > 0 ? 1 : 0), data + size);
    payload.resize(s1 + s2 + s3 + s4, 0);
    ByteWriter w;
    w.text("QMBC");
    w.zeros(4);
    w.i32(int32_t(count));
    for (size_t s : {s1, s2, s3, s4}) w.i32(int32_t(s));
    w.zeros(4);
    auto key = format::scramble_key_of("qmbin");
    format::scramble_section(payload.data(), payload.size(), key);
    w.bytes(payload);
    return std::move(w.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kNames[] = {"qmbin/qme.qbn", "qmbin/qmc.qbn",      "qmbin/qmt.qbn",
                                         "qmbin/qmt_list.qbn", "qmbin/qmv.qbn", "qmbin/qml.qbn",
                                         "qmbin/qmt00000.qbn", "qmbin/qmcfg.qbn"};
    uint8_t selector = data[0] % 11;
    ++data;
    --size;
    if (selector < 8) {
        run_game(kNames[selector], {data, data + size});
    } else if (selector == 8) {
        run_game(kNames[6], bytecode_from(data, size));
    } else if (selector == 10) {
        fuzz::run_script_program(data, size);
    } else {
        test::TestEngine engine(fixture().files, "qmbin");
        fuzz::prepare_engine(engine.engine());
        if (engine.start() != 0) return 0;
        std::span<const uint8_t> code(data, size);
        std::string text;
        for (auto mode : {script::EvalMode::Integer, script::EvalMode::Real, script::EvalMode::Text,
                          script::EvalMode::TextReal}) {
            engine.engine().run.quit = 0;
            script::evaluate(engine.engine().script, code, mode);
        }
    }
    return 0;
}
