// The script runtime's state: the compiled files as loaded, the variables, the thread tree, the
// command table, the system-variable table, the parameter area and the evaluator. One `Runtime`
// lives in the `Engine`; the script core works on it alone and never sees the rest of the engine
// (handlers and system variables receive the engine, which the runtime only passes through).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/mt19937.h"
#include "common/object_tree.h"
#include "common/run_state.h"
#include "format/compiled_files.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/parameters.h"
#include "script/system_variables.h"
#include "script/threads.h"
#include "script/variables.h"

namespace qelmar {
class Engine;
namespace diagnostics {
class Reporter;
}
namespace platform {
class Clock;
}
namespace resources {
class Files;
}
} // namespace qelmar

namespace qelmar::script {

// The 12-byte argument record of an instruction (used in place in the script file).
struct ArgumentRecord {
    const uint8_t* p;
    uint8_t slot() const { return p[0]; }
    uint8_t expression_type() const { return p[2]; }
    uint8_t assignment() const { return p[3]; }
    uint32_t length() const { return load_le32(p + 4); }
    uint32_t offset() const { return load_le32(p + 8); }
};

// One script's bytecode file, unscrambled and kept for the run.
struct LoadedScript {
    std::vector<uint8_t> file;
    int32_t instruction_count = 0;
    // Array 1: the command handlers; array 0: the paused-wait handler for every instruction.
    std::array<std::vector<CommandHandler>, 2> handlers;
    std::vector<uint8_t> commands, flags, argument_counts;
    std::vector<uint32_t> first_argument; // file offset of each instruction's first record
    size_t expressions = 0, expressions_size = 0; // section 3
    size_t lines = 0;                             // section 4

    ArgumentRecord argument(int32_t instruction, int index) const {
        return {file.data() + first_argument[size_t(instruction)] + size_t(index) * 12};
    }
    // The expression code of a record; empty when it lies outside section 3. (Control commands
    // keep instruction numbers in the length field of some records: those are never code.)
    std::span<const uint8_t> code(ArgumentRecord r) const {
        if (uint64_t(r.offset()) + r.length() > expressions_size) return {};
        return {file.data() + expressions + r.offset(), r.length()};
    }
    int32_t line(int32_t instruction) const {
        if (instruction < 0 || instruction >= instruction_count) return 0;
        return int32_t(load_le32(file.data() + lines + size_t(instruction) * 4));
    }
};

struct Label {
    std::string name;
    uint32_t hash = 0;
    int32_t instruction = 0;
    uint16_t script = 0;
    uint8_t if_depth = 0, loop_depth = 0;
};

// The current-thread context: valid while a handler runs.
struct CurrentThread {
    ObjectNode* node = nullptr;
    ThreadRecord* thread = nullptr;
    int32_t instruction = 0;
    int argument_count = 0;
    uint8_t command = 0;
};

class Runtime {
  public:
    Runtime(RunState& run, diagnostics::Reporter& reporter, platform::Clock& clock,
            resources::Files& files);

    // What the runtime uses of the layers below it.
    RunState& run;
    diagnostics::Reporter& reporter;
    platform::Clock& clock;
    resources::Files& files;
    // The engine that handlers and system variables receive; the runtime only passes it on.
    Engine* host = nullptr;

    // Loading state.
    bool scripts_loaded = false; // the script list is loaded (reports then carry positions)
    bool debug_mode = false;     // of the compiled configuration
    format::ScrambleKey scramble_key{};
    std::vector<format::CommandDef> commands; // at least kCommandCount entries once loaded
    int defined_commands = 0;                 // codes from here on stay undefined
    std::vector<std::string> runtime_error_texts;
    std::array<uint8_t, 256> key_table{};
    int32_t summary_count = 0;
    std::vector<std::string> script_paths; // by script number
    std::vector<int32_t> script_values;     // by record position
    std::vector<std::unique_ptr<LoadedScript>> scripts;
    std::vector<format::VariableDecl> variable_records; // the variable file, walked per script
    std::vector<Label> labels;
    std::array<int32_t, 256> label_buckets{};

    Variables variables;
    CommandTable command_table;
    SystemVariables system_variables;

    ObjectTree threads;
    // Threads that left the tree during a pass; freed before the next one.
    std::vector<std::unique_ptr<ObjectNode>> ended_threads;
    CurrentThread current;
    uint64_t pass_counter = 0;
    // Set by a command that wants another script pass in this frame step.
    uint32_t rerun_request = 0;

    ParameterArea params;
    EvaluatorState eval;
    // The main window's logical size: the range classes of screen coordinates check against it.
    int window_width = 0, window_height = 0;

    uint64_t executed_instructions = 0;
    // Called every few thousand instructions of a thread that does not yield, so that a
    // runaway script still notices the outside world (set by the engine's shell).
    void (*outside_check)(Engine& e) = nullptr;
    uint8_t corner_bits = 0;
    std::array<uint8_t, 128> option_switches{};
    Mt19937 random;

    // System string variables that hold engine state.
    std::string thread_folder, menu_folder = "M0";
    std::string message_text, message_item_kinds;

    const format::CommandDef& command(int code) const;
    const format::CommandDef& command(format::Command c) const { return command(int(c)); }
    std::string_view command_name(int code) const { return command(code).name; }
    std::string_view command_name(format::Command c) const { return command(c).name; }
    std::string_view script_path(uint16_t number) const;
};

} // namespace qelmar::script
