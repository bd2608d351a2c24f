// Small games for tests: built in the compiled files' model, then run by an engine in memory
// (support/test_engine.h), by the script core alone (support/script_core.h) or by the qelmar
// program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/compiled_files.h"
#include "format/system_variables.h"
#include "support/process.h"

namespace qelmar::test {

using format::Argument;
using format::Expr;
// System variables by name: Sys::LayerFolder, Sys::Param...
using Sys = format::SystemVariable;

// Command codes the tests use (kNop: slot k has range class k, 0 to 28, for the range tests).
enum Code : uint8_t {
    kNop = uint8_t(format::Command::Nop0),
    kEnd = uint8_t(format::Command::End),
    kFramerate = uint8_t(format::Command::FrameRate),
    kGoto = uint8_t(format::Command::Goto),
    kGosub = uint8_t(format::Command::Gosub),
    kIf = uint8_t(format::Command::If),
    kIfEnd = uint8_t(format::Command::IfEnd),
    kInt = uint8_t(format::Command::Int),
    kLet = uint8_t(format::Command::Let),
    kLoop = uint8_t(format::Command::Loop),
    kLoopEnd = uint8_t(format::Command::LoopEnd),
    kReturn = uint8_t(format::Command::Return),
    kReal = uint8_t(format::Command::Real),
    kStr = uint8_t(format::Command::Str),
    kThread = uint8_t(format::Command::Thread),
    kVarop = uint8_t(format::Command::VarOp),
    kVarinfo = uint8_t(format::Command::VarInfo),
    kWait = uint8_t(format::Command::Wait),
};

// Definitions for all 119 codes with the slots the tests use.
std::vector<format::CommandDef> test_commands();

// A game with one script ("main.qms", script 0) whose first instruction carries SYSTEM_START.
class GameBuilder {
  public:
    GameBuilder();
    format::Game game;

    format::Script& script(uint16_t number = 0); // created on first use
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
format::Instruction instruction(uint8_t command, std::vector<Argument> arguments = {},
                                int32_t line = 0, uint8_t flag = 0);

// Runs the qelmar program headless with virtual time on a game folder.
ProcessResult run_qelmar(const std::filesystem::path& game, int frames,
                         std::vector<std::string> extra = {});

} // namespace qelmar::test
