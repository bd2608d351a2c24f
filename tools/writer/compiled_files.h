// Writers of the compiled script files of "qmbin": expression code, instructions, scripts,
// variables, labels, command definitions, error texts, and whole games. Shared by qmtool and the
// tests, which state scripts with them instead of as byte arrays.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writer/config_writer.h"
#include "writer/default_commands.h"

namespace qelmar::writer {

// Expression code: a postfix program of operations (opcode, 16-bit operand length, operand).
class Expr {
  public:
    Expr() = default;
    static Expr integer(int64_t v) { return Expr().push(v); }
    static Expr real(double v) { return Expr().push_real(v); }
    static Expr text(std::string_view sjis) { return Expr().push_text(sjis); }
    static Expr variable(int number, char prefix = 0) { return Expr().var(number, prefix); }

    Expr& push(int64_t v); // the shortest of "B", "W", "I", "L"
    Expr& push_real(double v);
    Expr& push_text(std::string_view sjis, char delimiter = '"'); // escapes as the engine reads
    Expr& var(int number, char prefix = 0);       // "H": value of a variable (element 0)
    Expr& open_index(int number, char prefix = 0); // "V": an array access; indexes follow
    Expr& close_index();                           // ")"
    Expr& ref(int number, char prefix = 0);        // "v": the whole variable
    Expr& op(char opcode);                         // an operation without operand
    Expr& raw(uint8_t opcode, std::vector<uint8_t> operand);
    // Appends another expression (for building postfix code from parts).
    Expr& then(const Expr& other);

    // var[i0][i1]... with constant indexes.
    static Expr element(int number, std::initializer_list<int64_t> indexes, char prefix = 0);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// One argument record. `number_field` puts a number in the record's length field instead of
// code (the instruction numbers that control commands carry).
struct Argument {
    uint8_t slot = 0;
    uint8_t type = 1; // expression type: 1 integer, 2 real, 3 text, 4 text with real arithmetic
    uint8_t assignment = 0;
    Expr code;
    std::optional<uint32_t> number_field;
};

struct Instruction {
    uint8_t command = 0;
    uint8_t flag = 0;
    std::vector<Argument> arguments;
    int32_t line = 0; // 0: the instruction's index + 1
};

struct Script {
    uint16_t number = 0;
    std::string path; // Shift-JIS source path
    int32_t value = 0;
    std::vector<Instruction> code;
};

struct VariableDecl {
    uint8_t scope = 1; // 1 global, 2 local to `owner`, 3 system
    uint8_t kind = 0;
    uint16_t owner = 0;
    uint16_t number = 0;
    uint8_t type = 1; // 1 integer, 2 real, 3 string
    std::vector<uint32_t> dims;
    int64_t integer = 0;
    double real = 0;
    Expr text; // string initial value, as expression code
};

struct LabelDecl {
    std::string name;
    int32_t instruction = 0;
    uint16_t script = 0;
    uint8_t if_depth = 0, loop_depth = 0;
};

struct Game {
    ConfigSpec config;
    std::vector<CommandDef> commands;
    std::vector<std::string> runtime_error_texts; // 37 texts; missing ones are written empty
    std::array<uint8_t, 256> key_table{};
    std::vector<std::pair<int32_t, std::string>> error_texts;
    int32_t version = 494;
    int32_t highest_variable = -1; // -1: the highest declared number (at least 999)
    int32_t summary_count = 0;
    std::vector<Script> scripts;
    std::vector<VariableDecl> variables;
    std::vector<LabelDecl> labels;
    std::string key = "qmbin"; // the key string of the scramble key
};

// The files one by one (each with its 4-byte tag).
std::vector<uint8_t> write_error_texts(const std::vector<std::pair<int32_t, std::string>>& texts);
std::vector<uint8_t> write_command_definitions(const std::vector<CommandDef>& commands,
                                               const std::vector<std::string>& runtime_errors,
                                               const std::array<uint8_t, 256>& key_table);
std::vector<uint8_t> write_summary(int32_t version, int32_t highest_variable, int32_t count);
std::vector<uint8_t> write_script_list(const std::vector<Script>& scripts);
std::vector<uint8_t> write_variables(const std::vector<VariableDecl>& variables);
// Sorted by name hash, with the bucket table; the hashes are computed here.
std::vector<uint8_t> write_labels(const std::vector<LabelDecl>& labels);
std::vector<uint8_t> write_bytecode(const Script& script, std::string_view key_string);

// Every file of a game, by its name under the game folder ("qmbin/qmc.qbn", ...).
std::map<std::string, std::vector<uint8_t>> write_game_files(const Game& game);
// Writes them into `folder` (creating "qmbin"); false when a file cannot be written.
bool write_game(const Game& game, const std::filesystem::path& folder);

} // namespace qelmar::writer
