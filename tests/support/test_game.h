// Small games for tests: built with the writers, run in-process (an engine in memory) or by the
// qelmar program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "writer/compiled_files.h"

namespace qelmar {
class Engine;
}
namespace qelmar::script {
struct ThreadRecord;
}

namespace qelmar::test {

using writer::Argument;
using writer::Expr;

// Command codes the tests use.
enum Code : uint8_t {
    kNop = 0, // slot k has range class k (0 to 28), for the range tests
    kEnd = 14,
    kFramerate = 29,
    kGoto = 43,
    kGosub = 44,
    kIf = 45,
    kIfEnd = 49,
    kInt = 51,
    kLet = 54,
    kLoop = 56,
    kLoopEnd = 59,
    kReturn = 77,
    kReal = 26,
    kStr = 90,
    kThread = 93,
    kVarop = 100,
    kVarinfo = 101,
    kWait = 102,
};

// Definitions for all 119 codes with the slots the tests use.
std::vector<writer::CommandDef> test_commands();

// A game with one script ("main.qms", script 0) whose first instruction carries SYSTEM_START.
class GameBuilder {
  public:
    GameBuilder();
    writer::Game game;

    writer::Script& script(uint16_t number = 0); // created on first use
    // Declares a script variable (scope 1) and returns its number.
    int global(uint8_t type, std::vector<uint32_t> dims = {}, int64_t integer = 0,
               double real = 0, Expr text = {});
    int next_variable = 1000;

    // Appends an instruction to script `number`; returns its index.
    int add(uint8_t command, std::vector<Argument> arguments = {}, uint8_t flag = 0,
            uint16_t number = 0);
    // LET target = value (target code evaluated for its variable reference).
    int let(Expr target, Expr value, uint8_t assignment = 0, uint8_t value_type = 1,
            uint16_t number = 0);
    int end(uint16_t number = 0) { return add(kEnd, {}, 0, number); }
    void label(const std::string& name, int32_t instruction, uint16_t number = 0,
               uint8_t if_depth = 0, uint8_t loop_depth = 0);

    // Writes the game into `folder`.
    void write(const std::filesystem::path& folder) const;
};

// An argument with code at a slot.
Argument arg(uint8_t slot, Expr code, uint8_t type = 1, uint8_t assignment = 0);
// An argument whose length field carries a number (an instruction number).
Argument number_arg(uint8_t slot, uint32_t value, uint8_t type = 1);
// An instruction record; a line of 0 becomes the instruction's index + 1 when written.
writer::Instruction instruction(uint8_t command, std::vector<Argument> arguments = {},
                                int32_t line = 0, uint8_t flag = 0);

// An engine in memory running a game folder headless with virtual time.
class TestEngine {
  public:
    explicit TestEngine(const std::filesystem::path& game, std::string key = "qmbin");
    ~TestEngine();
    Engine& engine() { return *engine_; }
    // Start-up; 0 when the main loop may run.
    int start();
    // The SYSTEM thread's record.
    script::ThreadRecord& system_thread();
    // Runs frame steps until the engine ends or `frames` have run; returns the steps run.
    int run(int frames);
    int64_t integer(int number, int64_t element = 0) const;
    double real(int number, int64_t element = 0) const;
    std::string text(int number, int64_t element = 0) const; // UTF-8
    bool quit() const;
    int last_report() const;

  private:
    std::unique_ptr<Engine> engine_;
};

// Runs the qelmar program headless with virtual time on a game folder.
ProcessResult run_qelmar(const std::filesystem::path& game, int frames,
                         std::vector<std::string> extra = {});

} // namespace qelmar::test
