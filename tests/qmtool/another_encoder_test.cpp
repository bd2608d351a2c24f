// A game as an encoder other than qmtool writes it, played before and after going through
// `qmtool disasm` and `qmtool compile`: the same variables, the same error line, the same exit
// status.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "common/sjis.h"
#include "support/process.h"
#include "support/test_game.h"
#include "format/compiled_files.h"
#include "format/command_definitions.h"

namespace qelmar::test {
namespace {

using format::Argument;
using format::Expr;

// The same key goes to the encoder, the engine and qmtool; its CRC-32 also gives the 4-byte XOR
// mask for the script sections.
constexpr const char* kKey = "not the default";

// Defaults to expression type 1 and assignment 0, which most arguments here use.
Argument code(uint8_t slot, Expr e, uint8_t type = 1, uint8_t assignment = 0) {
    return arg(slot, std::move(e), type, assignment);
}

// An assignment destination: a plain variable reference in slot 0.
Argument target(int number, uint8_t type, uint8_t assignment = 0) { return code(0, Expr::variable(number), type, assignment); }

// This encoder writes jump targets with expression type 0.
Argument jump(uint8_t slot, uint32_t target) { return number_arg(slot, target, 0); }

format::Instruction ins(uint8_t command, std::vector<Argument> args, int32_t line, uint8_t flag = 0) {
    return instruction(command, std::move(args), line, flag);
}

// A raw 'W' token followed by the 16-bit value, low byte first: w(10) gives bytes 0x0A, 0x00.
Expr w(int16_t v) { return Expr().raw('W', {uint8_t(v), uint8_t(uint16_t(v) >> 8)}); }
Expr quoted(const char* text) { return Expr().push_text(text, '\''); }

// sum = 3 + (1 + 2 + 3 + 4); an IF picks arr[0]; a call returns 21 and "x!"; r is doubled.
format::Game encoded_game(bool with_error) {
    format::Game g;
    g.key = kKey;
    g.config.title = utf8_to_sjis("別のエンコーダ");
    g.config.width = 320;
    g.config.height = 240;
    g.commands = format::default_command_definitions();
    // Keeps entries 0 to 110, which covers the largest command number used below (77).
    g.commands.resize(111); // all that this game uses, and fewer than the compiler writes
    g.commands[54].name = "SET";
    g.commands[54].arguments[0].name = "TARGET";
    g.commands[45].name = "WHEN";
    // XOR with a constant is its own inverse, so this table is a permutation and differs from
    // identity at every entry.
    for (size_t k = 0; k < 256; ++k) g.key_table[k] = uint8_t(k ^ 0x5A);
    g.runtime_error_texts.assign(37, "runtime");
    // The message for 107010 is the one the error run expects on standard error.
    g.error_texts = {{107010, utf8_to_sjis("添字が範囲外")}, {101140, "type"}};
    g.summary_count = 2;
    auto declare = [&](uint8_t scope, uint16_t number, uint8_t type) -> format::VariableDecl& {
        format::VariableDecl v;
        v.scope = scope;
        v.number = number;
        v.type = type;
        g.variables.push_back(v);
        return g.variables.back();
    };
    // Scope-3 variables 48, 53, 55, 60 and 62 are read by the instructions below; the game's own
    // variables are numbered from 1000 in scope 1.
    for (auto [number, type] : {std::pair{48, 1}, {53, 1}, {55, 3}, {60, 1}, {62, 3}})
        declare(3, uint16_t(number), uint8_t(type)).text = quoted("");
    declare(1, 1000, 1);                               // sum
    declare(1, 1001, 3).text = quoted("ab");           // text
    declare(1, 1002, 1).dims = {4};                    // arr
    declare(1, 1003, 2).real = 0.5;                    // r
    declare(1, 1004, 1).kind = 3;                      // calls
    format::Script main, sub;
    main.number = 0;
    main.path = "C:\\src\\main.txt";
    sub.number = 1;
    sub.path = "C:\\src\\sub.txt";
    sub.value = 5;
    Expr arr_element = Expr::element(1002, {with_error ? 9 : 0});
    // sum ends at 13, so the IF's test 13 > 10 takes the branch that stores 1 into arr[0], giving
    // the expected [1, 0, 0, 0]; the last argument of each instruction is its source line.
    main.code = {
        ins(54, {target(1000, 1), code(1, w(3))}, 10),
        ins(56, {code(0, Expr::integer(4)), jump(1, 3)}, 11),
        ins(54, {target(1000, 1, 1), code(1, Expr::variable(48))}, 12),
        ins(59, {}, 13),
        ins(45, {code(0, Expr::variable(1000).then(w(10)).op('>')), jump(1, 7), jump(2, 9)}, 15),
        ins(54, {code(0, arr_element), code(1, Expr::integer(1))}, 16),
        ins(46, {}, 17),
        ins(11, {}, 17),
        ins(54, {code(0, Expr::element(1002, {0})), code(1, Expr::integer(2))}, 18),
        ins(49, {}, 19),
        ins(44, {code(0, Expr::text("SUB"), 1), code(1, Expr::integer(20)), code(34, quoted("x"), 3)}, 21, 2),
        ins(54, {target(1004, 1), code(1, Expr::element(60, {1}))}, 22),
        ins(54, {target(1001, 3, 1), code(1, Expr::element(62, {2}), 3)}, 23),
        ins(54, {target(1003, 2, 3), code(1, Expr::real(4.0), 2)}, 24),
        ins(14, {}, 25),
    };
    // The sub adds 1 to the number passed in (20 gives 21) and appends "!" to the text ("x" gives
    // "x!"), so text becomes "abx!" and calls becomes 21.
    sub.code = {
        ins(77, {code(0, Expr::element(53, {1}).push(1).op('+')), code(33, Expr::element(55, {2}).then(Expr::text("!")).op('+'), 3)},
            3, 2),
    };
    g.scripts = {main, sub};
    // SYSTEM_START points into script 0 and SUB into script 1.
    g.labels = {{"SYSTEM_START", 0, 0, 0, 0, std::nullopt}, {"SUB", 0, 1, 0, 0, std::nullopt}};
    return g;
}

void fill(std::vector<uint8_t>& file, size_t at, size_t count, uint8_t value) {
    // Stops at the file's end, so a range that runs past it writes only the bytes that exist.
    for (size_t k = at; k < at + count && k < file.size(); ++k) file[k] = value;
}

// What the other encoder does differently where the engine does not look: its own file tags,
// values in the fields nobody reads, the starts of empty label buckets, and a code section laid
// out its own way (shared code, padding, other offsets for jump records).
std::map<std::string, std::vector<uint8_t>> reencoded(const format::Game& g) {
    auto files = format::encode_game(g);
    // Every file's first 4 bytes become 'ZZZZ'; these tags are what disasm later warns it cannot
    // carry.
    for (auto& [name, file] : files) fill(file, 0, 4, 'Z');
    fill(files["qmbin/qmcfg.qbn"], 4, 12, 0x77);
    fill(files["qmbin/qmcfg.qbn"], 72, 4, 0x88);
    for (const char* name : {"qmbin/qme.qbn", "qmbin/qmc.qbn"}) {
        fill(files[name], 4, 4, 0x11);
        fill(files[name], 12, 4, 0x22);
    }
    fill(files["qmbin/qmv.qbn"], 4, 4, 0x55);
    fill(files["qmbin/qmt_list.qbn"], 4, 4, 0x33);
    {
        // Each list entry starts with a header whose second word is a length, has that many bytes
        // after the 8-byte header, and 16 more bytes after them that get overwritten; the next
        // entry begins 28 + length bytes on.
        auto& list = files["qmbin/qmt_list.qbn"];
        size_t at = 12;
        for (size_t k = 0; k < g.scripts.size(); ++k) {
            size_t length = load_le32(list.data() + at + 4);
            fill(list, at + 8 + length, 16, 0x44);
            at += 28 + length;
        }
    }
    {
        // Labels sit in 256 buckets chosen by the top byte of their murmur2 hash; every bucket no
        // label uses gets the label count as its start.
        auto& labels = files["qmbin/qml.qbn"];
        fill(labels, 4, 4, 0x66);
        uint32_t count = load_le32(labels.data() + 8);
        std::vector<bool> used(256);
        for (const auto& l : g.labels) used[murmur2(l.name) >> 24] = true;
        for (size_t b = 0; b < 256; ++b)
            if (!used[b]) store_le32(labels.data() + 12 + 4 * b, count);
    }
    uint32_t crc = crc32(std::string_view(kKey));
    // The mask is the CRC's bytes from most to least significant, applied at position i & 3
    // counted from each section's own start.
    const uint8_t key[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    for (auto& [name, file] : files) {
        if (name.rfind("qmbin/qmt0", 0) != 0) continue;
        // A script file has a 32-byte header whose bytes 12 to 27 hold the four section sizes,
        // followed by the sections in order.
        std::vector<std::vector<uint8_t>> sections(4);
        size_t at = 32;
        for (int k = 0; k < 4; ++k) {
            size_t size = load_le32(file.data() + 12 + 4 * k);
            sections[size_t(k)].assign(file.begin() + long(at), file.begin() + long(at + size));
            for (size_t i = 0; i < size; ++i) sections[size_t(k)][i] ^= key[i & 3];
            at += size;
        }
        // The rebuilt code section begins with 7 bytes of padding, so each kept offset moves.
        std::vector<uint8_t> code = {'P', 'A', 'D', 'D', 'I', 'N', 'G'};
        std::map<std::vector<uint8_t>, uint32_t> shared;
        for (size_t n = 0; n < sections[0].size() / 4; ++n) sections[0][n * 4 + 3] = 0xEE;
        // Records are 12 bytes, with a length at +4 and an offset at +8 into section 2; a range
        // outside section 2 is taken to be a jump target and left as it is.
        for (size_t r = 0; r < sections[1].size() / 12; ++r) {
            uint8_t* record = sections[1].data() + r * 12;
            record[1] = 0x55;
            uint32_t length = load_le32(record + 4), offset = load_le32(record + 8);
            if (uint64_t(offset) + length > sections[2].size()) continue; // a jump target
            std::vector<uint8_t> bytes(sections[2].begin() + offset, sections[2].begin() + offset + length);
            // Equal byte runs are stored once: a second record with the same bytes gets the first
            // one's offset.
            auto [it, fresh] = shared.emplace(bytes, uint32_t(code.size()));
            if (fresh) code.insert(code.end(), bytes.begin(), bytes.end());
            store_le32(record + 8, it->second);
        }
        sections[2] = code;
        std::vector<uint8_t> out(file.begin(), file.begin() + 32);
        fill(out, 4, 4, 0x12);
        fill(out, 28, 4, 0x34);
        // Each section is masked again from key position 0, and its new size is written into the
        // header.
        for (int k = 0; k < 4; ++k) {
            store_le32(out.data() + 12 + 4 * k, uint32_t(sections[size_t(k)].size()));
            for (size_t i = 0; i < sections[size_t(k)].size(); ++i) out.push_back(sections[size_t(k)][i] ^ key[i & 3]);
        }
        file = out;
    }
    return files;
}

struct Play {
    ProcessResult run;
    std::string variables;
};

// Runs the engine headless on virtual time for 20 frames with the test key and reads back the
// variables it dumped to a file.
Play play(const std::filesystem::path& game, const std::filesystem::path& dump) {
    Play p;
    p.run = run_process({QELMAR_BINARY, "--headless", "--virtual-time", "--frames", "20", "--key", kKey,
                         "--dump-vars", dump.string(), game.string()});
    p.variables = read_text(dump);
    return p;
}

TEST(AnotherEncoder, TheGamePlaysTheSameAfterDisassemblingAndCompiling) {
    for (bool with_error : {false, true}) {
        TempFolder folder;
        for (const auto& [name, bytes] : reencoded(encoded_game(with_error))) write_bytes(folder / "game" / name, bytes);
        Play before = play(folder / "game", folder / "before.json");
        if (with_error) {
            EXPECT_EQ(before.run.exit_status, 1);
            // The engine prints the message on one line, with its newlines written as \n, followed
            // by one real newline.
            EXPECT_EQ(before.run.err, "error 107010: [対象ファイル]\\nC:\\src\\main.txt\\n\\n[場所]\\n16 行目\\n\\n"
                                      "[内容]\\n\\n添字が範囲外\n");
        } else {
            EXPECT_EQ(before.run.exit_status, 0) << before.run.err;
            EXPECT_NE(before.variables.find("\"1000\": {\"type\": \"int\", \"dims\": [], \"values\": [13]}"),
                      std::string::npos)
                << before.variables;
            for (const char* expected : {"[1, 0, 0, 0]", "[\"abx!\"]", "[2]", "[21]"})
                EXPECT_NE(before.variables.find(expected), std::string::npos) << expected << "\n" << before.variables;
        }
        auto disasm = run_process({QMTOOL_BINARY, "disasm", (folder / "game").string(), (folder / "src").string(), "--key", kKey});
        ASSERT_EQ(disasm.exit_status, 0) << disasm.err;
        // The source carries everything the engine reads; it names the file tags it cannot carry.
        std::istringstream warnings(disasm.err);
        // Every line disasm writes to standard error has to be a file-tag warning; any other
        // message fails the test.
        for (std::string line; std::getline(warnings, line);)
            EXPECT_NE(line.find(" has the file tag 'ZZZZ' where compile writes "), std::string::npos) << line;
        auto compile = run_process({QMTOOL_BINARY, "compile", (folder / "src").string(), (folder / "again").string(), "--key", kKey});
        ASSERT_EQ(compile.exit_status, 0) << compile.err;
        Play after = play(folder / "again", folder / "after.json");
        // The recompiled game must match the first run exactly: exit status, error text and dumped
        // variables.
        EXPECT_EQ(after.run.exit_status, before.run.exit_status);
        EXPECT_EQ(after.run.err, before.run.err);
        EXPECT_EQ(after.variables, before.variables);
    }
}

} // namespace
} // namespace qelmar::test
