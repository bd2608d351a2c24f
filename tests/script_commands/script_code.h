// Scripts for tests laid out the way the compiler lays them out: IF blocks and loops carry the
// instruction numbers of their branches and ends, labels their static nesting depths.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "support/test_engine.h"
#include "format/command_definitions.h"

namespace qelmar::test {

inline uint8_t code_of(std::string_view name) {
    int code = format::command_of_name(name);
    if (code < 0) throw std::invalid_argument("no command " + std::string(name));
    return uint8_t(code);
}

// Small expression helpers.
inline Expr sys(int number, int64_t index) { return Expr::element(number, {index}); }
inline Expr binary(Expr a, const Expr& b, char op) { return a.then(b).op(op); }
inline Expr equals(Expr a, int64_t b) { return binary(std::move(a), Expr::integer(b), '='); }
// str(a) + str(b) + ... as text: integer values in decimal.
inline Expr joined(std::initializer_list<Expr> parts) {
    Expr out;
    bool first = true;
    for (const Expr& part : parts) {
        out.then(part);
        if (!first) out.op('+');
        first = false;
    }
    return out;
}
inline Expr as_text(Expr number) { return number.op('s'); }

class ScriptCode {
  public:
    explicit ScriptCode(GameBuilder& builder, uint16_t script = 0)
        : builder_(builder), script_(script) {
        builder_.script(script);
    }

    int next() const { return int(builder_.script(script_).code.size()); }

    int op(std::string_view name, std::vector<Argument> arguments = {}, uint8_t flag = 0) {
        return builder_.add(code_of(name), std::move(arguments), flag, script_);
    }
    void label(const std::string& name) {
        builder_.label(name, next(), script_, uint8_t(blocks_.size()), uint8_t(loops_.size()));
    }
    void let(Expr target, Expr value, uint8_t assignment = 0, uint8_t value_type = 1) {
        builder_.let(std::move(target), std::move(value), assignment, value_type, script_);
    }
    // text_variable += text
    void append(int text_variable, Expr text) { let(Expr::variable(text_variable), std::move(text), 1, 3); }
    void end() { op("END"); }

    // IF condition ... [else_if ...] [else_ ...] end_if
    void if_(Expr condition) {
        int at = op("IF", {arg(0, std::move(condition)), number_arg(1, 0), number_arg(2, 0)});
        blocks_.push_back({at, at});
    }
    void else_if(Expr condition) {
        end_branch();
        blocks_.back().branch = op("ELSE", {arg(0, std::move(condition)), number_arg(1, 0)});
    }
    void else_() {
        end_branch();
        op("ELSE");
        blocks_.back().branch = -1;
    }
    void end_if() {
        Block block = blocks_.back();
        blocks_.pop_back();
        patch(block.start, 2, uint32_t(op("IFEND")));
    }

    void loop(Expr count) {
        loops_.push_back(op("LOOP", {arg(0, std::move(count)), number_arg(1, 0)}));
    }
    void end_loop() {
        int start = loops_.back();
        loops_.pop_back();
        patch(start, 1, uint32_t(op("LOOPEND")));
    }

  private:
    struct Block {
        int start;  // the IF
        int branch; // the IF or else-if whose second record names the next ELSE; -1 after else
    };
    // A taken branch ends at the block's IFEND; the branch before points at the ELSE that follows.
    void end_branch() {
        op("IFSKIP");
        if (blocks_.back().branch >= 0) patch(blocks_.back().branch, 1, uint32_t(next()));
    }
    void patch(int instruction, int record, uint32_t value) {
        builder_.script(script_).code[size_t(instruction)].arguments[size_t(record)].number_field = value;
    }

    GameBuilder& builder_;
    uint16_t script_;
    std::vector<Block> blocks_;
    std::vector<int> loops_;
};

// A game with the default command definitions, run in memory.
class ScriptGame {
  public:
    ScriptGame() {
        builder.game.commands = format::default_command_definitions();
        // Texts that show the format arguments of the reports.
        for (int code : {101300, 101400, 101420, 101293, 102130, 108180, 100230, 100242})
            builder.game.error_texts.push_back({code, "%s %s %s"});
        builder.game.error_texts.push_back({101600, "%s %s %d"});
    }

    // Starts the game and runs up to `frames` frame steps.
    TestEngine& run(int frames = 1) {
        engine = std::make_unique<TestEngine>(builder.game);
        engine->engine().reporter.set_printing(false);
        EXPECT_EQ(engine->start(), 0);
        engine->run(frames);
        return *engine;
    }
    Engine& e() { return engine->engine(); }
    script::ThreadRecord& thread(const std::string& path) {
        ObjectNode* node = e().script.threads.find(path, NodeKind::Leaf);
        if (!node) throw std::runtime_error("no thread " + path);
        return *node->payload_as<script::ThreadRecord>();
    }

    GameBuilder builder;
    ScriptCode code{builder};
    std::unique_ptr<TestEngine> engine;
};

class ScriptTest : public ::testing::Test, public ScriptGame {};

} // namespace qelmar::test
