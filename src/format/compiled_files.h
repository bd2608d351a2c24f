// The compiled files of a game ("qmbin\*.qbn"): one model and one codec per file, shared by the
// engine's loaders, the writer, qmtool and the tests. Each codec lists the file's fields once
// (`fields`, in compiled_files.cpp) and `encode` / `decode` walk that list in either direction.
// Decoding checks the structure only (a truncated file, a count that the bytes cannot hold);
// what the engine refuses beyond that (its limits, versions and numbering) its loaders check.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/command_definitions.h"
#include "format/compiled_file_names.h"
#include "format/expression_code.h"
#include "format/version.h"

namespace qelmar::format {

// Limits of the engine's loaders (the compiler refuses what they would refuse).
inline constexpr int32_t kMaxErrorTexts = 256;
inline constexpr int32_t kMaxCommands = 256;
inline constexpr int32_t kMaxVariableNumber = 65535;
inline constexpr int32_t kMaxScripts = 65536;
inline constexpr int32_t kMaxLabels = 65536;
inline constexpr int kMaxDimensions = 8;
inline constexpr int64_t kMaxElements = 4000000; // of one variable, its dimensions multiplied
inline constexpr int kRuntimeErrorTextCount = 37;
inline constexpr int kMaxTitleLength = 128;
inline constexpr int32_t kMinWindowWidth = 128, kMaxWindowWidth = 8192;
inline constexpr int32_t kMinWindowHeight = 16, kMaxWindowHeight = 8192;
inline constexpr int32_t kMaxFrameThreadMode = 1; // 0 or 1

// ---- The compiled configuration "qmbin\qmcfg.qbn" ----

struct Configuration {
    std::string magic = "QMCF";
    int32_t width = 640, height = 480; // 0 x 0: the desktop's size
    int32_t show_at_first_frame = 1;
    // Image probe order (5 codes: 1 png, 2 bmp, 3 jpg, 4 gif, 5 psb), sound probe order (2 codes:
    // 1 ogg, 2 wav), then five bytes the lookup does not use.
    std::array<uint8_t, 12> file_source_options{1, 2, 3, 4, 5, 1, 2, 0, 0, 0, 0, 0};
    int32_t frame_thread_mode = 0;
    int32_t debug_mode = 0;
    int32_t sound_option = 0;
    int32_t window_option = 0;
    int32_t window_creation_option = 0;
    std::array<int32_t, 3> stored_options{};
    std::string title = "qelmar"; // Shift-JIS

    std::span<const uint8_t> image_probe_order() const { return {file_source_options.data(), 5}; }
    std::span<const uint8_t> sound_probe_order() const {
        return {file_source_options.data() + 5, 2};
    }
};

// ---- Error texts "qmbin\qme.qbn" ----

struct ErrorTextFile {
    std::string magic = "QMEF";
    std::vector<std::pair<int32_t, std::string>> texts; // code, text
};

// ---- Command definitions "qmbin\qmc.qbn" ----

struct CommandFile {
    std::string magic = "QMCF";
    std::vector<CommandDef> commands;
    std::vector<std::string> runtime_error_texts; // kRuntimeErrorTextCount texts
    std::array<uint8_t, 256> key_table{};
};

// ---- The summary "qmbin\qmt.qbn" ----

struct Summary {
    std::string magic = "QMTF";
    int32_t version = kFormatVersion;
    int32_t highest_variable = 999;
    int32_t count = 0;
};

// ---- The script list "qmbin\qmt_list.qbn" ----

struct ScriptListEntry {
    int32_t number = 0;
    std::string path; // Shift-JIS source path
    int32_t value = 0;
};

struct ScriptList {
    std::string magic = "QMLS";
    std::vector<ScriptListEntry> scripts;
};

// ---- Variables "qmbin\qmv.qbn" ----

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

struct VariableFile {
    std::string magic = "QMVF";
    std::vector<VariableDecl> variables;
};

// ---- Labels "qmbin\qml.qbn" ----

struct LabelDecl {
    std::string name;
    int32_t instruction = 0;
    uint16_t script = 0;
    uint8_t if_depth = 0, loop_depth = 0;
    std::optional<uint32_t> hash; // the stored name hash; by default MurmurHash2 of the name
};

using LabelBuckets = std::array<int32_t, 256>;

struct LabelFile {
    std::string magic = "QMLF";
    LabelBuckets buckets{};
    std::vector<LabelDecl> labels; // in file order (sorted by hash when written by the writer)
};

// The stored hash of a label.
uint32_t label_hash(const LabelDecl& label);
// The labels in the order of the label file: sorted by name hash, equal hashes in their given
// order.
std::vector<const LabelDecl*> sorted_labels(const std::vector<LabelDecl>& labels);
// The bucket table of sorted labels: entry b is the first label whose hash has b as its top byte;
// an empty bucket holds the start of the next one.
LabelBuckets label_buckets_of(const std::vector<const LabelDecl*>& sorted);

// ---- Script bytecode "qmbin\qmtNNNNN.qbn" ----

// The 4-byte scramble key: the CRC-32 of the key string, most significant byte first.
using ScrambleKey = std::array<uint8_t, 4>;
ScrambleKey scramble_key_of(std::string_view key_string);
// XORs byte i of a section with key[i mod 4]; scrambling and unscrambling are the same.
void scramble_section(uint8_t* data, size_t size, const ScrambleKey& key);

inline constexpr size_t kBytecodeHeaderSize = 32;
inline constexpr size_t kArgumentRecordSize = 12;

// Where the four sections of a bytecode file lie: instructions (4 bytes each), argument records
// (12 bytes each), expression code, and line numbers (4 bytes each).
struct BytecodeLayout {
    std::string magic = "QMBC";
    int32_t instruction_count = 0;
    std::array<int32_t, 4> sizes{};
    std::array<size_t, 4> offsets{};
};

// Reads and checks the layout: sizes that fit the file, room for every instruction and line, and
// every instruction's argument records inside the argument section. False when the file is
// malformed.
bool read_bytecode_layout(std::span<const uint8_t> file, BytecodeLayout& layout);
// Unscrambles (or scrambles) the four sections in place.
void scramble_bytecode(std::vector<uint8_t>& file, const BytecodeLayout& layout,
                       const ScrambleKey& key);

// One argument record. `number_field` puts a number in the record's length field instead of
// code (the instruction numbers that control commands carry).
struct Argument {
    uint8_t slot = 0;
    uint8_t type = 1; // expression type: 1 integer, 2 real, 3 text, 4 text with real arithmetic
    uint8_t assignment = 0;
    Expr code;
    std::optional<uint32_t> number_field;
    // Byte 1 of the record. The parameter fetch never reads it, but TEXTWAIT takes the first
    // eight bytes of its record (slot, this byte, type, assignment, length) as the message's
    // identification.
    uint8_t reserved = 0;
};

struct Instruction {
    uint8_t command = 0;
    uint8_t flag = 0;
    std::vector<Argument> arguments;
    std::optional<int32_t> line; // by default the instruction's index + 1
};

// The argument records whose length field holds a number instead of the length of expression
// code: the instruction numbers that IF (records 2 and 3), ELSE and LOOP (record 2) jump to, and
// TEXTWAIT's message identification (record 1, whose first eight bytes are two numbers).
bool is_number_record(uint8_t command, size_t record);

// ---- A whole game ----

struct Script {
    uint16_t number = 0;
    std::string path; // Shift-JIS source path
    int32_t value = 0;
    std::vector<Instruction> code;
    bool has_bytecode = true; // false: listed, but no bytecode file is written
};

struct Game {
    Configuration config;
    std::vector<CommandDef> commands;
    std::vector<std::string> runtime_error_texts; // missing ones are written empty
    std::array<uint8_t, 256> key_table{};
    std::vector<std::pair<int32_t, std::string>> error_texts;
    int32_t version = kFormatVersion;
    int32_t highest_variable = -1; // -1: the highest declared number (at least 999)
    int32_t summary_count = 0;
    std::vector<Script> scripts;
    std::vector<VariableDecl> variables;
    std::vector<LabelDecl> labels;
    std::optional<LabelBuckets> label_buckets; // by default computed from the sorted labels
    std::string key = "qmbin"; // the key string of the scramble key
    // A game without scripts: only the configuration file is written.
    bool configuration_only = false;
};

// Adds a declaration (scope 3) for every system variable, with its type.
void declare_system_variables(Game& game);
// Those declarations, made once.
const std::vector<VariableDecl>& default_system_variables();

// ---- The codecs ----

std::vector<uint8_t> encode(const Configuration& file);
std::vector<uint8_t> encode(const ErrorTextFile& file);
std::vector<uint8_t> encode(const CommandFile& file);
std::vector<uint8_t> encode(const Summary& file);
std::vector<uint8_t> encode(const ScriptList& file);
std::vector<uint8_t> encode(const VariableFile& file);
std::vector<uint8_t> encode(const LabelFile& file);
std::vector<uint8_t> encode_bytecode(const Script& script, std::string_view key_string);

// False when the bytes are truncated or a count cannot be real; the model then holds what was
// read before the failure.
bool decode(std::span<const uint8_t> bytes, Configuration& file);
bool decode(std::span<const uint8_t> bytes, ErrorTextFile& file);
bool decode(std::span<const uint8_t> bytes, CommandFile& file);
bool decode(std::span<const uint8_t> bytes, Summary& file);
bool decode(std::span<const uint8_t> bytes, ScriptList& file);
bool decode(std::span<const uint8_t> bytes, VariableFile& file);
bool decode(std::span<const uint8_t> bytes, LabelFile& file);
// The instructions of an unscrambled bytecode file whose layout has been read.
bool decode_instructions(std::span<const uint8_t> file, const BytecodeLayout& layout,
                         std::vector<Instruction>& code);

// The label file of a game's labels: sorted by hash, with the given or computed buckets.
LabelFile label_file_of(const std::vector<LabelDecl>& labels,
                        const std::optional<LabelBuckets>& buckets = std::nullopt);

// Every file of a game, by its name under the game folder ("qmbin/qmc.qbn", ...).
std::map<std::string, std::vector<uint8_t>> encode_game(const Game& game);
// Writes them into `folder` (creating "qmbin"); false when a file cannot be written.
bool write_game(const Game& game, const std::filesystem::path& folder);

} // namespace qelmar::format
