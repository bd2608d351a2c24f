/*
 * Serialises an in-memory Game into the byte images of the qmbin files. Expr builds postfix
 * expression code by appending opcode records through operation(). write_bytecode lays out
 * instructions, argument records, expression bytes and line numbers as four sections, and XORs
 * each section with a 4-byte key taken from the CRC-32 of the game's key string. write_game_files
 * gathers every image in a map keyed by relative path, and write_game only writes that map to
 * disk.
 */
#include "writer/compiled_files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "common/byte_writer.h"
#include "common/hash.h"
#include "common/sjis.h"

namespace qelmar::writer {
namespace {

// Each operation is the opcode, then the operand length as 16 bits with the low byte first, then
// the operand; a 1-byte operand gives 4 bytes: opcode, 01, 00, operand.
void operation(std::vector<uint8_t>& out, uint8_t opcode, const std::vector<uint8_t>& operand) {
    out.push_back(opcode);
    out.push_back(uint8_t(operand.size()));
    out.push_back(uint8_t(operand.size() >> 8));
    out.insert(out.end(), operand.begin(), operand.end());
}

// Three bytes: the prefix character, then the number with the low byte first; only the low 16 bits
// of the number are kept.
std::vector<uint8_t> variable_operand(int number, char prefix) {
    return {uint8_t(prefix), uint8_t(number), uint8_t(number >> 8)};
}

void tag(ByteWriter& w, const char* four) { w.text(std::string_view(four, 4)); }

// The key derivation the engine uses: CRC-32 of the key string, most significant byte first.
std::array<uint8_t, 4> key_of(std::string_view key_string) {
    uint32_t crc = crc32(key_string);
    // Example: a CRC of 0x11223344 gives the key bytes 11 22 33 44, and section byte i is XORed
    // with key[i & 3].
    return {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
}

} // namespace

Expr& Expr::push(int64_t v) {
    ByteWriter w;
    uint8_t opcode;
    // Picks the narrowest signed width that holds v: 100 gives 'B', 1000 gives 'W', 100000 gives
    // 'I', and anything wider than 32 bits gives 'L'; -1 fits 'B' as one byte of all ones.
    if (v >= INT8_MIN && v <= INT8_MAX) {
        opcode = 'B';
        w.u8(uint8_t(v));
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
        opcode = 'W';
        w.u16(uint16_t(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        opcode = 'I';
        w.i32(int32_t(v));
    } else {
        opcode = 'L';
        w.i64(v);
    }
    operation(bytes_, opcode, w.data());
    return *this;
}

Expr& Expr::push_real(double v) {
    ByteWriter w;
    w.f64(v);
    operation(bytes_, 'F', w.data());
    return *this;
}

Expr& Expr::push_text(std::string_view sjis, char delimiter) {
    std::vector<uint8_t> operand{uint8_t(delimiter)};
    // Steps by whole Shift-JIS characters, so the second byte of a two-byte character is copied
    // raw even when it equals a backslash or the delimiter; escaping it would split the character.
    for (size_t i = 0; i < sjis.size(); i += sjis_char_len(sjis, i)) {
        if (sjis_char_len(sjis, i) == 2) {
            operand.push_back(uint8_t(sjis[i]));
            operand.push_back(uint8_t(sjis[i + 1]));
            continue;
        }
        char c = sjis[i];
        // Line feed and tab become the escapes the engine turns back into them. A backslash or the
        // delimiter gets a backslash in front, so the literal still ends at its closing delimiter.
        if (c == '\n') {
            operand.push_back('\\');
            operand.push_back('n');
        } else if (c == '\t') {
            operand.push_back('\\');
            operand.push_back('t');
        } else if (c == '\\' || c == delimiter) {
            operand.push_back('\\');
            operand.push_back(uint8_t(c));
        } else {
            operand.push_back(uint8_t(c));
        }
    }
    // The operand holds both delimiters around the escaped text; for example, text ab with '"'
    // gives the operand "ab" including the quotes.
    operand.push_back(uint8_t(delimiter));
    operation(bytes_, 'M', operand);
    return *this;
}

Expr& Expr::var(int number, char prefix) {
    operation(bytes_, 'H', variable_operand(number, prefix));
    return *this;
}

Expr& Expr::open_index(int number, char prefix) {
    operation(bytes_, 'V', variable_operand(number, prefix));
    return *this;
}

Expr& Expr::close_index() {
    operation(bytes_, ')', {});
    return *this;
}

Expr& Expr::ref(int number, char prefix) {
    operation(bytes_, 'v', variable_operand(number, prefix));
    return *this;
}

Expr& Expr::op(char opcode) {
    operation(bytes_, uint8_t(opcode), {});
    return *this;
}

Expr& Expr::raw(uint8_t opcode, std::vector<uint8_t> operand) {
    operation(bytes_, opcode, operand);
    return *this;
}

Expr& Expr::then(const Expr& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
}

// Example: element(10, {2, 3}) emits 'V' for variable 10, then 'B' 2, then 'B' 3, then ')'.
Expr Expr::element(int number, std::initializer_list<int64_t> indexes, char prefix) {
    Expr e;
    e.open_index(number, prefix);
    for (int64_t i : indexes) e.push(i);
    e.close_index();
    return e;
}

std::vector<uint8_t> write_error_texts(const std::vector<std::pair<int32_t, std::string>>& texts) {
    ByteWriter w;
    tag(w, "QMEF");
    w.zeros(4);
    w.i32(int32_t(texts.size()));
    w.zeros(4);
    for (const auto& [code, text] : texts) {
        w.i32(code);
        w.cstring(text);
    }
    return std::move(w.data());
}

std::vector<uint8_t> write_command_definitions(const std::vector<CommandDef>& commands,
                                               const std::vector<std::string>& runtime_errors,
                                               const std::array<uint8_t, 256>& key_table) {
    ByteWriter w;
    tag(w, "QMCF");
    w.zeros(4);
    w.i32(int32_t(commands.size()));
    w.zeros(4);
    for (const auto& c : commands) {
        w.cstring(c.name);
        w.u8(uint8_t(c.arguments.size()));
        for (const auto& a : c.arguments) {
            w.cstring(a.name);
            w.u8(a.kind);
            w.u8(a.range_class);
        }
    }
    // Exactly 37 runtime error texts are always written. Missing ones become empty strings and any
    // beyond 37 are dropped, so the key table always follows the 37th text.
    for (size_t k = 0; k < 37; ++k) w.cstring(k < runtime_errors.size() ? runtime_errors[k] : "");
    w.bytes(key_table);
    return std::move(w.data());
}

std::vector<uint8_t> write_summary(int32_t version, int32_t highest_variable, int32_t count) {
    ByteWriter w;
    tag(w, "QMTF");
    w.i32(version);
    w.i32(highest_variable);
    w.i32(count);
    return std::move(w.data());
}

std::vector<uint8_t> write_script_list(const std::vector<Script>& scripts) {
    ByteWriter w;
    tag(w, "QMLS");
    w.zeros(4);
    w.i32(int32_t(scripts.size()));
    for (const auto& s : scripts) {
        w.i32(s.number);
        w.i32(int32_t(s.path.size()));
        w.text(s.path);
        w.zeros(16);
        w.i32(s.value);
    }
    return std::move(w.data());
}

std::vector<uint8_t> write_variables(const std::vector<VariableDecl>& variables) {
    ByteWriter w;
    tag(w, "QMVF");
    w.zeros(4);
    w.u16(uint16_t(variables.size()));
    for (const auto& v : variables) {
        w.u8(v.scope);
        w.u8(v.kind);
        w.u16(v.owner);
        w.u16(v.number);
        w.u8(v.type);
        w.u8(uint8_t(v.dims.size()));
        for (uint32_t d : v.dims) w.u32(d);
        // Only the initial value that matches the type byte is written: 8 bytes for an integer or
        // a real, a 16-bit length plus the expression code for a string, and nothing for any other
        // type.
        if (v.type == 1) w.i64(v.integer);
        else if (v.type == 2) w.f64(v.real);
        else if (v.type == 3) {
            w.u16(uint16_t(v.text.bytes().size()));
            w.bytes(v.text.bytes());
        }
    }
    return std::move(w.data());
}

std::vector<uint8_t> write_labels(const std::vector<LabelDecl>& labels) {
    // Labels are ordered by the murmur2 hash of the name; stable_sort keeps declaration order
    // among equal hashes.
    std::vector<std::pair<uint32_t, const LabelDecl*>> sorted;
    for (const auto& l : labels) sorted.emplace_back(murmur2(l.name), &l);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::array<int32_t, 256> buckets{};
    // Example: with hash top bytes 01, 01, 7F, buckets 0 and 1 are 0, buckets 2 to 127 are 2, and
    // buckets 128 to 255 are 3. The labels with top byte b therefore run from buckets[b] to
    // buckets[b+1], or to the label count for b = 255.
    for (int b = 255; b >= 0; --b) {
        // The first label whose hash has b as its top byte; empty buckets point at the next one.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), uint32_t(b) << 24,
                                   [](const auto& a, uint32_t h) { return a.first < h; });
        buckets[size_t(b)] = int32_t(it - sorted.begin());
    }
    ByteWriter w;
    tag(w, "QMLF");
    w.zeros(4);
    w.i32(int32_t(labels.size()));
    for (int32_t b : buckets) w.i32(b);
    for (const auto& [hash, l] : sorted) {
        w.u8(uint8_t(l->name.size()));
        w.text(l->name);
        w.u32(hash);
        w.i32(l->instruction);
        w.u16(l->script);
        w.u8(l->if_depth);
        w.u8(l->loop_depth);
    }
    return std::move(w.data());
}

std::vector<uint8_t> write_bytecode(const Script& script, std::string_view key_string) {
    ByteWriter instructions, arguments, expressions, lines;
    for (size_t n = 0; n < script.code.size(); ++n) {
        const Instruction& ins = script.code[n];
        instructions.u8(ins.command);
        instructions.u8(uint8_t(ins.arguments.size()));
        instructions.u8(ins.flag);
        instructions.u8(0);
        for (const Argument& a : ins.arguments) {
            arguments.u8(a.slot);
            arguments.u8(0);
            arguments.u8(a.type);
            arguments.u8(a.assignment);
            // A number_field takes the place of the code length, with a zero offset. Otherwise the
            // record holds the code length and the code's offset in the expression section, taken
            // before appending, so the first code starts at offset 0.
            if (a.number_field) {
                arguments.u32(*a.number_field);
                arguments.u32(0);
            } else {
                arguments.u32(uint32_t(a.code.bytes().size()));
                arguments.u32(uint32_t(expressions.size()));
                expressions.bytes(a.code.bytes());
            }
        }
        lines.i32(ins.line ? ins.line : int32_t(n) + 1);
    }
    ByteWriter w;
    tag(w, "QMBC");
    w.zeros(4);
    w.i32(int32_t(script.code.size()));
    w.i32(int32_t(instructions.size()));
    w.i32(int32_t(arguments.size()));
    w.i32(int32_t(expressions.size()));
    w.i32(int32_t(lines.size()));
    w.zeros(4);
    auto key = key_of(key_string);
    for (ByteWriter* section : {&instructions, &arguments, &expressions, &lines}) {
        std::vector<uint8_t> bytes = section->data();
        // The key index restarts at 0 for each section, so each section is scrambled on its own;
        // XORing with the same key again restores it. The sizes in the header are unaffected
        // because XOR keeps the length.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i & 3];
        w.bytes(bytes);
    }
    return std::move(w.data());
}

std::map<std::string, std::vector<uint8_t>> write_game_files(const Game& game) {
    std::map<std::string, std::vector<uint8_t>> files;
    int32_t highest = game.highest_variable;
    // A negative value means derive it: start at 999 and raise it to the highest declared variable
    // number, so variables 5 and 1500 give 1500.
    if (highest < 0) {
        highest = 999;
        for (const auto& v : game.variables) highest = std::max<int32_t>(highest, v.number);
    }
    files["qmbin/qmcfg.qbn"] = write_config(game.config);
    files["qmbin/qme.qbn"] = write_error_texts(game.error_texts);
    files["qmbin/qmc.qbn"] =
        write_command_definitions(game.commands, game.runtime_error_texts, game.key_table);
    files["qmbin/qmt.qbn"] = write_summary(game.version, highest, game.summary_count);
    files["qmbin/qmt_list.qbn"] = write_script_list(game.scripts);
    files["qmbin/qmv.qbn"] = write_variables(game.variables);
    files["qmbin/qml.qbn"] = write_labels(game.labels);
    for (const auto& s : game.scripts) {
        char name[32];
        // Bytecode files are named by the script number padded to five digits; for example, script
        // 7 becomes qmbin/qmt00007.qbn.
        std::snprintf(name, sizeof name, "qmbin/qmt%05d.qbn", s.number);
        files[name] = write_bytecode(s, game.key);
    }
    return files;
}

bool write_game(const Game& game, const std::filesystem::path& folder) {
    std::error_code ec;
    // An error from creating the folder is not checked here; a file that then cannot be opened
    // fails the stream check below.
    std::filesystem::create_directories(folder / "qmbin", ec);
    for (const auto& [name, bytes] : write_game_files(game)) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Stops at the first file that cannot be opened or fully written; files already written
        // stay on disk.
        if (!out) return false;
    }
    return true;
}

} // namespace qelmar::writer
