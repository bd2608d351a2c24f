// The disassembler's round trip: a compiled game, read back, disassembled and compiled again, must
// give the same game in every field the engine reads, whatever encoder wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "common/hash.h"
#include "common/sjis.h"
#include "format/version.h"
#include "qmtool/compiler.h"
#include "qmtool/disassembler.h"
#include "qmtool/game_reader.h"
#include "support/process.h"
#include "support/test_game.h"
#include "format/compiled_files.h"
#include "format/command_definitions.h"
#include "writer/pack_writer.h"
#include "writer/packed_executable.h"
#include "format/system_variables.h"

namespace qelmar::qmtool {
namespace {

using format::Argument;
using format::Expr;

// Forwards to test::arg. The defaults, type 1 and assignment 0, are what most arguments below use,
// so call sites give a type or assignment only where it differs.
Argument code_arg(uint8_t slot, Expr code, uint8_t type = 1, uint8_t assignment = 0) {
    return test::arg(slot, std::move(code), type, assignment);
}

using test::number_arg;
using test::instruction;

// Maps each disassembled file's path to its text so the compiler's lookup can find it; if two
// files share a path, the later text replaces the earlier.
std::map<std::string, std::string> by_path(const DisassembleResult& r) {
    std::map<std::string, std::string> files;
    for (const auto& f : r.files) files[f.path] = f.text;
    return files;
}

// Writes the game, reads it back, disassembles it, compiles the source and compares.
struct RoundTrip {
    // The game as read back from the written files. It stays default-constructed if writing or
    // reading fails.
    format::Game read;
    DisassembleResult source;
    CompileResult compiled;
    // reader_differences compare the original game with what was read; compiled_differences
    // compare what was read with the recompiled game, and stay empty unless compiling succeeded.
    std::vector<Difference> reader_differences, compiled_differences;
};

// Each stage runs only if the one before it worked: a failed write, open or read returns early
// with later fields left empty, and the EXPECT above it has already failed the test.
RoundTrip round_trip(const format::Game& game, bool single_file = false) {
    RoundTrip r;
    test::TempFolder folder;
    EXPECT_TRUE(format::write_game(game, folder.path()));
    std::string error;
    auto reader = game_files(folder.path(), error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return r;
    // The game's own key is passed, so a game with a non-default key, as in foreign_game, can be
    // read back.
    ReadResult read = read_game(*reader, game.key);
    EXPECT_TRUE(read.game) << read.error;
    if (!read.game) return r;
    r.read = *read.game;
    // This measures the writer and reader alone, before any disassembly, so a loss here is not
    // blamed on the disassembler.
    r.reader_differences = compare_games(game, r.read);
    r.source = disassemble(r.read, single_file);
    auto files = by_path(r.source);
    // Paths the disassembler did not produce give nullopt. Compilation starts from kGameFileName,
    // so that file must be among the disassembled ones.
    r.compiled = compile_game(
        [&](const std::string& path) -> std::optional<std::string> {
            auto it = files.find(path);
            return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        kGameFileName, game.key);
    // Every diagnostic fails the test, not just errors, so a clean round trip must compile without
    // any message.
    for (const auto& d : r.compiled.diagnostics) ADD_FAILURE() << to_string(d);
    // The comparison is against the game as read, not the original, so a reader loss is counted
    // once, in reader_differences.
    if (r.compiled.ok()) r.compiled_differences = compare_games(r.read, r.compiled.game);
    return r;
}

// Joins the messages one per line. It is empty exactly when there are no differences, so EXPECT_EQ
// against "" prints every difference on failure.
std::string messages(const std::vector<Difference>& d) {
    std::string out;
    for (const auto& x : d) out += x.message + "\n";
    return out;
}

// Each file is headed by "=== path". The result is both failure context and the text the tests
// search for expected snippets.
std::string all_text(const DisassembleResult& r) {
    std::string out;
    for (const auto& f : r.files) out += "=== " + f.path + "\n" + f.text;
    return out;
}

// A game as another encoder might write it: its own command table, error texts and key table,
// encodings the compiler would not choose, and fields that a compiler computes set by hand.
format::Game foreign_game() {
    format::Game g;
    g.key = "another key";
    g.config.width = 800;
    g.config.height = 600;
    g.config.title = utf8_to_sjis("外国の \"ゲーム\"");
    g.config.debug_mode = 1;
    g.config.stored_options = {7, -1, 0};
    g.config.file_source_options = {2, 1, 0, 0, 0, 2, 1, 9, 0, 0, 0, 3};
    g.version = format::kFormatVersion;
    // Both are set by hand. 1500 lies above every variable number declared below, the highest
    // being 1010, so the stored value must be carried rather than recomputed from the
    // declarations.
    g.summary_count = 42;
    g.highest_variable = 1500;
    // A command table of 100 entries with names of its own.
    g.commands.resize(100);
    // The three helpers differ only in the second ArgumentDef field: 0, 1 or 2. The expected text
    // shows 2 as "raw", as in "VAR:raw". Only num sets the third field.
    auto num = [](const char* n, uint8_t range = 0) { return format::ArgumentDef{n, 0, range}; };
    auto text = [](const char* n) { return format::ArgumentDef{n, 1, 0}; };
    auto raw = [](const char* n) { return format::ArgumentDef{n, 2, 0}; };
    g.commands[14] = {"HALT", {num("RESTART")}};
    g.commands[43] = {"SPRUNG", {text("ZIEL")}};
    g.commands[44] = {"RUF", {text("ZIEL")}};
    // RUF gets 49 arguments: slot 0 is ZIEL, slots 1–16 are I1–I16, slots 17–32 are R1–R16, and
    // slots 33–48 are S1–S16. So slot 18 is R2 and slot 35 is S3.
    for (int k = 1; k <= 16; ++k) g.commands[44].arguments.push_back(num(("I" + std::to_string(k)).c_str()));
    for (int k = 1; k <= 16; ++k) g.commands[44].arguments.push_back(raw(("R" + std::to_string(k)).c_str()));
    for (int k = 1; k <= 16; ++k) g.commands[44].arguments.push_back(text(("S" + std::to_string(k)).c_str()));
    g.commands[77] = {"ZURUECK", {}};
    // ZURUECK has no leading text argument, so its slots start at 0 for I1. Slot 17, used in
    // script 1, is R2.
    for (int k = 1; k <= 16; ++k) g.commands[77].arguments.push_back(num(("I" + std::to_string(k)).c_str()));
    for (int k = 1; k <= 16; ++k) g.commands[77].arguments.push_back(raw(("R" + std::to_string(k)).c_str()));
    for (int k = 1; k <= 16; ++k) g.commands[77].arguments.push_back(text(("S" + std::to_string(k)).c_str()));
    // WENN and SONST carry their jump targets as number arguments in slots 1 and 2. In script 0,
    // WENN jumps to instructions 4 and 11, SONST at 4 jumps to 7, and SCHLEIFE at 8 jumps to 10.
    g.commands[45] = {"WENN", {raw("B"), raw("N"), raw("E")}};
    g.commands[11] = {"SONST", {raw("B"), raw("N")}};
    g.commands[46] = {"WEITER", {}};
    g.commands[49] = {"ENDE", {}};
    g.commands[54] = {"SETZE", {raw("VAR"), raw("WERT")}};
    g.commands[56] = {"SCHLEIFE", {num("ANZAHL"), raw("ENDE")}};
    g.commands[59] = {"SCHLEIFENENDE", {}};
    g.commands[79] = {"WARTETEXT", {raw("ID")}};
    // This entry has a Shift JIS name with a space, two arguments both named X, one with an empty
    // name, and one with second field 9 and range 200. It must survive as written through the
    // command declarations the disassembler emits.
    g.commands[1] = {utf8_to_sjis("ビルド 1"), {text("NAME"), num("X", 3), num("X", 7), {"", 0, 0}, {"odd name", 9, 200}}};
    g.commands[2] = {"SETZE", {num("A")}}; // a second command of the same name
    // An empty command name. Script 1 still calls command 99.
    g.commands[99] = {"", {}};
    g.runtime_error_texts = {"kein Fehler", "", "nicht gefunden"};
    // Pads the list to 37 entries with "?", after the three given texts.
    g.runtime_error_texts.resize(37, "?");
    // Reverses each index, so k maps to 255 - k. Its first entry is the "keytable 0=255" the first
    // test looks for.
    for (size_t k = 0; k < 256; ++k) g.key_table[k] = uint8_t(255 - k);
    // The codes include a negative one, and one text is Shift JIS.
    g.error_texts = {{101140, "falscher Typ"}, {900050, utf8_to_sjis("未定義")}, {-5, "negativ"}};

    // Variables: a few system variables, globals and locals in an order of the encoder's choosing.
    auto var = [&](uint8_t scope, uint16_t number, uint8_t type, uint16_t owner = 0) -> format::VariableDecl& {
        format::VariableDecl v;
        v.scope = scope;
        v.number = number;
        v.type = type;
        v.owner = owner;
        g.variables.push_back(v);
        return g.variables.back();
    };
    var(3, 0, 1);
    var(3, 53, 1);
    var(3, 10, 2);
    var(3, 127, 3).text = Expr().raw('M', {'"', '"'});
    var(1, 1005, 1).integer = -7;
    // A NaN and a negative zero: == finds no NaN equal to itself and cannot tell -0.0 from 0.0, so
    // these values test more than an ordinary number would.
    var(1, 1001, 2).real = std::numeric_limits<double>::quiet_NaN();
    var(1, 1002, 2).real = -0.0;
    auto& greeting = var(1, 1003, 3);
    greeting.kind = 2;
    greeting.text = Expr().raw('M', {'\'', 'h', 'i', '\\', 'n', '\''}).raw('W', {1, 0}).op(',');
    // Local 1004 of script 1 and global 1004, declared next, share a number. The source keeps them
    // apart by prefix, l for locals and g for globals, as in l1000 and g1005.
    var(2, 1004, 1, 1).dims = {3, 4};
    var(1, 1004, 3).text = Expr::text("same number");
    var(0, 1006, 1);
    var(1, 1007, 0);
    var(2, 1008, 2, 0).owner = 5; // a local of a script that does not exist
    var(2, 1009, 1, 1);
    var(2, 1010, 3, 0).text = Expr::text("local");

    // Script 1 first in the list, script 0 second, a third one without a bytecode file.
    format::Script main, sub, missing;
    main.number = 0;
    // A path with a drive letter and backslashes. The disassembler must turn it into a file inside
    // its own folder.
    main.path = "C:\\game\\main.txt";
    main.value = 7;
    sub.number = 1;
    sub.path = "sub\\part.txt";
    missing.number = 2;
    missing.path = "gone.txt";
    missing.has_bytecode = false;

    const uint8_t t0 = 0; // this encoder gives number records the expression type 0
    auto x = [](int n) { return Expr::variable(n); };
    // Writes v low byte first, so 3 gives W with {3, 0}. Only values below 65536 fit the two
    // bytes.
    auto small_w = [](int64_t v) { return Expr().raw('W', {uint8_t(v), uint8_t(v >> 8)}); };
    auto real_f = [](double v) { return Expr::real(v); };
    // 0: g1005 = 3 (W); 1: IF g1005 > 2.0; 2: LET; 3: IFSKIP; 4: ELSE g1005 == 1; 5: LET; 6: IFSKIP;
    // 7: ELSE; 8: LOOP 2; 9: LET +=; 10: LOOPEND; 11: IFEND; 12, 13: GOSUB; 14: TEXTWAIT; 15: HALT
    main.code = {
        instruction(54, {code_arg(0, Expr().raw('H', {' ', 0xED, 0x03}), 1), code_arg(1, small_w(3))}, 100),
        instruction(45, {code_arg(0, x(1005).then(real_f(2)).op('>'), 2), number_arg(1, 4, t0), number_arg(2, 11, t0)}, 5),
        instruction(54, {code_arg(0, x(1003), 3), code_arg(1, x(1003).then(Expr().push_text("!", '|')).op('+'), 3)}, 6),
        instruction(46, {}, 7),
        instruction(11, {code_arg(0, x(1005).push(1).op('=')), number_arg(1, 7, t0)}, 7),
        instruction(54, {code_arg(0, Expr::element(1004, {1, 2}), 1, 1), code_arg(1, real_f(5), 1)}, 8),
        instruction(46, {}, 9),
        instruction(11, {}, 9),
        instruction(56, {code_arg(0, Expr::integer(2)), number_arg(1, 10, t0)}, 11),
        instruction(54, {code_arg(0, x(1005), 1, 1), code_arg(1, Expr::variable(48))}, 12),
        instruction(59, {}, 13),
        instruction(49, {}, -3),
        instruction(44, {code_arg(0, Expr::text("SUB")), code_arg(1, Expr::integer(4)), code_arg(18, real_f(5), 2),
                 code_arg(35, Expr::text("s"), 3)}, 20, 3),
        // A real parameter written as integer code: only the generic form says that.
        instruction(44, {code_arg(0, Expr::text("SUB")), code_arg(19, Expr::integer(5), 1)}, 20, 3),
        instruction(79, {[] {
                // reserved and assignment are set after number_arg, which takes neither. Slot 7
                // holds 9 with type 0.
                Argument a = number_arg(7, 9, 0);
                a.reserved = 1;
                a.assignment = 2;
                return a;
            }()}, 21),
        instruction(14, {}, 22, 9),
    };
    // Script 1: a routine, an IF whose jump targets no compiler would write, odd operators.
    sub.code = {
        instruction(77, {code_arg(0, Expr::variable(53, '`').push(1).op('+')), code_arg(17, real_f(0.5), 2)}, 1, 2),
        instruction(45, {code_arg(0, Expr::integer(1)), number_arg(1, 0, t0), number_arg(2, 1, t0)}, 2),
        instruction(54, {code_arg(0, x(1009), 1, 9), code_arg(1, Expr().raw('B', {1, 2}))}, 3),
        instruction(54, {code_arg(0, x(1009), 1), code_arg(1, Expr().raw('?', {}).raw('B', {5}))}, 4),
        instruction(43, {code_arg(0, Expr::text("SYSTEM_START"), 3)}, 5),
        instruction(2, {code_arg(0, Expr::variable(1009).op('s').op('i'))}, 6),
        instruction(1, {code_arg(0, Expr::text("a").then(Expr::text("b")).op('='), 1), code_arg(1, Expr::integer(0)),
                code_arg(3, Expr()), code_arg(4, Expr::integer(9)), code_arg(2, Expr::integer(1), 1, 4)}, 7),
        instruction(99, {code_arg(0, Expr::integer(1))}, 8),
        instruction(120, {}, 9),
    };
    // Script 1 comes first, script 0 second, and script 2 has no bytecode. The round trip must
    // keep this list order, not the script numbers' order.
    g.scripts = {sub, main, missing};
    // The label names include ones the expected text refers to, such as SYSTEM_START and SUB. Only
    // HASHED sets the optional last field.
    g.labels = {
        {"SYSTEM_START", 0, 0, 0, 0, std::nullopt},
        {"SUB", 0, 1, 0, 0, std::nullopt},
        {utf8_to_sjis("内側 ラベル"), 9, 0, 1, 1, std::nullopt},
        {"DEEP", 2, 0, 3, 0, std::nullopt},
        {"FAR", 500, 1, 0, 0, std::nullopt},
        {"NOWHERE", 1, 9, 0, 0, std::nullopt},
        {"HASHED", 3, 1, 0, 0, 12345u},
    };
    return g;
}

TEST(RoundTrip, AForeignGameComesBackInEveryFieldTheEngineReads) {
    format::Game g = foreign_game();
    RoundTrip r = round_trip(g);
    // The writer and reader alone must lose nothing.
    EXPECT_EQ(messages(r.reader_differences), "");
    EXPECT_EQ(messages(r.compiled_differences), "") << all_text(r.source);
    // The disassembler lists in source.differences what its text could not carry; for this game
    // that list must be empty.
    EXPECT_TRUE(r.source.differences.empty()) << all_text(r.source);
    // Readable where the layout allows it: the encoder's names, structured blocks, a call.
    std::string text = all_text(r.source);
    // "R3=5" follows from the slot layout: slot 19 is the third R argument, since slots 17–32 hold
    // R1–R16. "sub\\part.txt" keeps its backslash in the script declaration, while the file itself
    // is placed at sub/part.txt.
    for (const char* expected : {"WENN g1005 > 2.0", "SONST g1005 == 1", "SCHLEIFE 2", "SCHLEIFENENDE", "ENDE",
                                 "RUF *SUB(4, 5.0, \"s\")", "!RUF *SUB @type(1), R3=5 @flag(3)", "*SYSTEM_START", "scramble_key \"another key\"",
                                 "command 54 SETZE VAR:raw, WERT:raw", "errors none", "keytable 0=255",
                                 "script \"sub\\\\part.txt\"", "=== sub/part.txt"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(RoundTrip, ArbitraryExpressionCodeIsCarriedByteForByte) {
    // A fixed seed gives the same 300 instructions on every run.
    std::mt19937 random(7);
    format::Game g;
    g.commands = format::default_command_definitions();
    format::declare_system_variables(g);
    format::Script s;
    s.path = "main.qms";
    for (int n = 0; n < 300; ++n) {
        // Each expression is 0 to 23 bytes long.
        std::vector<uint8_t> bytes(random() % 24);
        // Three bytes in four are taken from the character string and one in four is any byte.
        for (auto& b : bytes) b = uint8_t(random() % 4 ? "BWILFMHVv)Rsi+-*/%=!><ZS&|AO^,\"'`#"[random() % 34] : random());
        // Lay some of them out as operations with plausible operand lengths.
        if (n % 2 && bytes.size() >= 3) bytes[1] = uint8_t(bytes.size() - 3), bytes[2] = 0;
        // The command numbers are 0–118.
        uint8_t command = uint8_t(random() % 119);
        // 45, 11, 56 and 79 are the numbers the foreign game gives to WENN, SONST, SCHLEIFE and
        // WARTETEXT. Here they become command 0, so random code never lands in one of them.
        if (command == 45 || command == 11 || command == 56 || command == 79) command = 0;
        s.code.push_back(instruction(command, {code_arg(uint8_t(random() % 3), Expr::from_bytes(bytes), uint8_t(random() % 5))},
                             int32_t(random() % 50)));
    }
    g.scripts = {s};
    g.labels = {{"SYSTEM_START", 0, 0, 0, 0, std::nullopt}};
    RoundTrip r = round_trip(g);
    // Only the recompiled game is checked here, not reader_differences.
    EXPECT_EQ(messages(r.compiled_differences), "");
    EXPECT_TRUE(r.source.differences.empty());
}

TEST(RoundTrip, OneScriptGoesToOneFile) {
    format::Game g;
    g.commands = format::default_command_definitions();
    format::declare_system_variables(g);
    format::VariableDecl v;
    v.scope = 2;
    v.number = 1000;
    v.type = 3;
    v.text = Expr::text("x");
    g.variables.push_back(v);
    format::Script s;
    s.number = 0;
    s.path = "whatever.txt";
    s.code = {instruction(54, {code_arg(0, Expr::variable(1000), 3), code_arg(1, Expr::text("y"), 3)}, 1)};
    g.scripts = {s};
    g.labels = {{"SYSTEM_START", 0, 0, 0, 0, std::nullopt}};
    RoundTrip r = round_trip(g, true);
    // With single_file set, the whole game, declarations and script alike, is in one file.
    ASSERT_EQ(r.source.files.size(), 1u);
    EXPECT_EQ(messages(r.compiled_differences), "") << r.source.files[0].text;
    // Scope 2, type 3 and number 1000 come out as "local str l1000" with its text initialiser.
    EXPECT_NE(r.source.files[0].text.find("local str l1000 = \"x\""), std::string::npos) << r.source.files[0].text;
    // The script's path has no file of its own to be named by, so it is kept as a @path attribute.
    EXPECT_NE(r.source.files[0].text.find("script @path(\"whatever.txt\")"), std::string::npos);
}

TEST(RoundTrip, AGameOfOnlyItsConfiguration) {
    format::Game g;
    // The game has only a configuration: no scripts, commands or labels.
    g.configuration_only = true;
    g.config.title = "empty";
    RoundTrip r = round_trip(g, true);
    // The flag itself must survive, not just an empty game.
    EXPECT_TRUE(r.compiled.game.configuration_only);
    EXPECT_EQ(messages(r.compiled_differences), "");
}

} // namespace
} // namespace qelmar::qmtool

namespace qelmar::qmtool {
namespace {

TEST(RoundTrip, ScriptFilesStayInsideTheSourceFolder) {
    format::Game g;
    g.commands = format::default_command_definitions();
    format::declare_system_variables(g);
    // The paths cover leaving the folder, an absolute path, a drive letter, two names that differ
    // only in case, a name that is also another's folder, a path under a file, and an empty path.
    const char* paths[] = {"..\\..\\outside.txt", "/absolute.txt", "C:\\game\\a.txt", "Dir\\Main.txt",
                           "dir\\main.txt", "dir", "dir\\main.txt\\deeper", "game.qms", ""};
    uint16_t number = 0;
    for (const char* path : paths) {
        format::Script s;
        s.number = number++;
        s.path = path;
        // Each script is a single instruction, command 14.
        s.code = {instruction(14)};
        g.scripts.push_back(s);
    }
    g.labels = {{"SYSTEM_START", 0, 0, 0, 0, std::nullopt}};
    RoundTrip r = round_trip(g);
    EXPECT_EQ(messages(r.compiled_differences), "");
    std::set<std::string> lowered;
    for (const auto& f : r.source.files) {
        // No output file may climb out of the folder, start at the root, or carry a drive colon.
        EXPECT_EQ(f.path.find(".."), std::string::npos) << f.path;
        EXPECT_NE(f.path[0], '/') << f.path;
        EXPECT_EQ(f.path.find(':'), std::string::npos) << f.path;
        std::string lower = f.path;
        // Lowercasing compares paths as a case-insensitive file system would, so Dir\Main.txt and
        // dir\main.txt must get different files.
        for (char& c : lower) c = char(std::tolower(uint8_t(c)));
        for (const std::string& other : lowered) {
            EXPECT_NE(other, lower);
            // rfind(x, 0) == 0 tests whether a path starts with x. No file may lie inside a folder
            // named like another file, as "dir" and "dir/main.txt" would.
            EXPECT_NE(lower.rfind(other + "/", 0), 0u) << lower << " inside " << other;
            EXPECT_NE(other.rfind(lower + "/", 0), 0u) << other << " inside " << lower;
        }
        lowered.insert(lower);
    }
    // Ten files: one for each of the nine scripts, plus the entry file compile_game starts from.
    EXPECT_EQ(r.source.files.size(), 10u);
}

} // namespace
} // namespace qelmar::qmtool

namespace qelmar::qmtool {
namespace {

TEST(RoundTrip, GamesInPacksAndPackedExecutablesAreReadThroughTheFileLookup) {
    format::Game g = foreign_game();
    std::vector<writer::PackFile> files;
    // encode_game names files with '/'. They are stored in the pack with '\\' separators.
    for (auto& [name, bytes] : format::encode_game(g)) {
        std::string packed = name;
        std::replace(packed.begin(), packed.end(), '/', '\\');
        files.push_back({packed, 0, bytes});
    }
    std::vector<uint8_t> pack = writer::write_pack(files).bytes;
    test::TempFolder folder;
    // The pack sits inside a folder, so this folder is read as a game folder holding a pack.
    test::write_bytes(folder / "pac/data.qpf", pack);
    // Ten bytes stand in for an engine. append_game puts the pack after them to form a packed
    // executable.
    std::vector<uint8_t> engine = {'n', 'o', 't', ' ', 'r', 'e', 'a', 'l', 'l', 'y'};
    test::write_bytes(folder / "packed/game", writer::append_game(engine, pack));
    // The folder and the packed executable are both opened through game_files, and each must give
    // back the original game.
    for (const auto& game : {folder.path(), folder / "packed/game"}) {
        std::string error;
        auto reader = game_files(game, error);
        ASSERT_TRUE(reader) << error;
        ReadResult read = read_game(*reader, g.key);
        ASSERT_TRUE(read.game) << read.error;
        EXPECT_EQ(messages(compare_games(g, *read.game)), "") << game;
    }
    std::string error;
    // With nothing appended, the file is neither a folder nor a packed executable, so game_files
    // fails with the message checked below.
    test::write_bytes(folder / "plain", engine);
    EXPECT_FALSE(game_files(folder / "plain", error));
    EXPECT_NE(error.find("neither a game folder nor a packed executable"), std::string::npos);
}

} // namespace
} // namespace qelmar::qmtool
