// The compiler: what each construct of the language compiles to, and its error messages.
#include <gtest/gtest.h>

#include <map>

#include "common/hash.h"
#include "common/sjis.h"
#include "qmtool/compiler.h"
#include "qmtool/default_catalogue.h"
#include "format/compiled_files.h"
#include "format/command_definitions.h"

namespace qelmar::qmtool {
namespace {

using format::Expr;

// Serves the named files from memory: the reader lambda captures the map by copy, answers the text
// of a path that is in it and `nullopt` for any other path, and `game_file` names the entry file
// handed to `compile_game`.
CompileResult compile(std::map<std::string, std::string> files, std::string game_file = "game.qms") {
    return compile_game(
        [files](const std::string& path) -> std::optional<std::string> {
            auto it = files.find(path);
            return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        game_file);
}

// Joins every diagnostic's `to_string` form, one per line; it is used only as the text printed
// when an assertion fails.
std::string diagnostics(const CompileResult& r) {
    std::string out;
    for (const auto& d : r.diagnostics) out += to_string(d) + "\n";
    return out;
}

// The one script of a single-file game.
const format::Script& only_script(const CompileResult& r) { return r.game.scripts.at(0); }

// Lets an expected `Expr` be compared with the byte vector of a compiled argument.
std::vector<uint8_t> bytes(const Expr& e) { return e.bytes(); }

// One expected argument record: its slot, expression type and assignment operator, plus either the
// expected postfix code or a number held in `number_field`.
struct Record {
    uint8_t slot, type, assignment;
    std::vector<uint8_t> code;
    // When set, the record is expected to carry this number (a jump target in the block tests),
    // and its code bytes are not compared.
    std::optional<uint32_t> number = std::nullopt;
};

// Checks an instruction's records against `expected` in order; the count is checked with ASSERT
// first so the indexing below never runs past either vector.
void expect_records(const format::Instruction& ins, const std::vector<Record>& expected, const std::string& what) {
    ASSERT_EQ(ins.arguments.size(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k) {
        const auto& a = ins.arguments[k];
        const auto& e = expected[k];
        EXPECT_EQ(a.slot, e.slot) << what << " record " << k;
        EXPECT_EQ(a.type, e.type) << what << " record " << k;
        EXPECT_EQ(a.assignment, e.assignment) << what << " record " << k;
        // Compared on every record, so a record expected without a number fails if the compiled
        // one has a number.
        EXPECT_EQ(a.number_field, e.number) << what << " record " << k;
        // Code bytes count only for records without a number; for a jump-target record the number
        // is what matters.
        if (!e.number) {
            EXPECT_EQ(a.code.bytes(), e.code) << what << " record " << k;
        }
    }
}

// Finds the position of an argument by name in the default definition of `command`, so expected
// slots follow that table and are not written as bare numbers; an unknown argument name gives -1.
int slot(const char* command, const char* argument) {
    const auto& def = format::default_command_definitions().at(size_t(format::command_of_name(command)));
    for (size_t s = 0; s < def.arguments.size(); ++s)
        if (def.arguments[s].name == argument) return int(s);
    return -1;
}

TEST(Compiler, ExpressionsCompileToPostfixCodeWithTheirType) {
    struct Case {
        const char* source;
        Expr code;
        uint8_t type; // the expression type of a number argument (3, 4 for texts)
    } cases[] = {
        {"1 + 2 * 3", Expr::integer(1).push(2).push(3).op('*').op('+'), 1},
        {"(1 + 2) * 3", Expr::integer(1).push(2).op('+').push(3).op('*'), 1},
        {"10 - 3 - 2", Expr::integer(10).push(3).op('-').push(2).op('-'), 1},
        {"7 / 2 % 3", Expr::integer(7).push(2).op('/').push(3).op('%'), 1},
        {"-5", Expr().raw('B', {0xFB}), 1},
        {"-(5)", Expr::integer(5).op('R'), 1},
        {"- n", Expr::variable(1000).op('R'), 1},
        {"127", Expr().raw('B', {0x7F}), 1},
        {"128", Expr().raw('W', {0x80, 0}), 1},
        {"-129", Expr().raw('W', {0x7F, 0xFF}), 1},
        {"70000", Expr().raw('I', {0x70, 0x11, 0x01, 0}), 1},
        {"5000000000", Expr().raw('L', {0x00, 0xF2, 0x05, 0x2A, 1, 0, 0, 0}), 1},
        {"0x7F", Expr().raw('B', {0x7F}), 1},
        {"-9223372036854775808", Expr().raw('L', {0, 0, 0, 0, 0, 0, 0, 0x80}), 1},
        {"1.5", Expr::real(1.5), 2},
        {"n > 1.5", Expr::variable(1000).push_real(1.5).op('>'), 2},
        {"r + 1", Expr::variable(1002).push(1).op('+'), 2},
        {"n <= 1 && n >= 0 || n != 5", Expr::variable(1000).push(1).op('S').var(1000).push(0).op('Z').op('&')
                                           .var(1000).push(5).op('!').op('|'), 1},
        {"n & 3 | 4 ^ 1", Expr::variable(1000).push(3).op('A').push(4).push(1).op('^').op('O'), 1},
        {"n == 1", Expr::variable(1000).push(1).op('='), 1},
        {"a[1][n + 1]", Expr().open_index(1001).push(1).var(1000).push(1).op('+').close_index(), 1},
        {"a[r]", Expr().open_index(1001).var(1002).close_index(), 1}, // an index is an integer
        {"a[]", Expr().ref(1001), 1},
        {"`n", Expr::variable(1000, '`'), 1},
        {"#a[1][2]", Expr().open_index(1001, '#').push(1).push(2).close_index(), 1},
        {"$1234", Expr::variable(1234), 1},
        {"SYS.PI", Expr::variable(10), 2},
        {"SYS.PARAM[2]", Expr().open_index(53).push(2).close_index(), 1},
        {"num(\"5\")", Expr().raw('M', {'"', '5', '"'}).op('i'), 1},
        {"{B:5 W:6 +}", Expr().raw('B', {5}).raw('W', {6, 0}).op('+'), 1},
        {"{F:[000000000000f07f] ,}", Expr().raw('F', {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}).op(','), 1},
        {"\"a\" + \"b\"", Expr().raw('M', {'"', 'a', '"'}).raw('M', {'"', 'b', '"'}).op('+'), 3},
        {"\"x\" + str(n)", Expr().raw('M', {'"', 'x', '"'}).var(1000).op('s').op('+'), 3},
        {"\"x\" + str(r)", Expr().raw('M', {'"', 'x', '"'}).var(1002).op('s').op('+'), 4},
        // Text literals keep their escapes for the engine; \xHH is a byte.
        {"\"a\\nb\\\"\"", Expr().raw('M', {'"', 'a', '\\', 'n', 'b', '\\', '"', '"'}), 3},
        {"\"\\x41\"", Expr().raw('M', {'"', 'A', '"'}), 3},
        {"'it\"s'", Expr().raw('M', {'\'', 'i', 't', '"', 's', '\''}), 3},
        {"%|a|", Expr().raw('M', {'|', 'a', '|'}), 3},
        {"\"表\"", Expr().raw('M', {'"', 0x95, 0x5C, '"'}), 3},
        {"*START", Expr::text("START"), 3},
    };
    // Each source is compiled as the first argument of WAIT after three declarations that fix the
    // numbers the expected code uses: n is 1000, a is 1001 and r is 1002. The literal cases show
    // the narrowest width being chosen: 127 fits a 'B' operand, while 128 already needs a 'W'.
    for (const auto& c : cases) {
        std::string source = "global int n\nglobal int a[2][3]\nglobal real r\n*START\nWAIT " +
                             std::string(c.source) + "\n";
        // Text-typed cases go to LAYER instead, because WAIT's first argument is a number and
        // LAYER's is a text (ErrorMessages shows each one refusing the other kind).
        if (c.type >= 3) source = "global int n\nglobal int a[2][3]\nglobal real r\n*START\nLAYER " +
                                  std::string(c.source) + "\n";
        CompileResult r = compile({{"game.qms", source}});
        ASSERT_TRUE(r.ok()) << c.source << "\n" << diagnostics(r);
        // Only the first argument of the first instruction is checked. Its type shows promotion:
        // "n > 1.5" is type 2 because it mixes in a real, while "a[r]" stays type 1 because an
        // index is an integer.
        const auto& arg = only_script(r).code.at(0).arguments.at(0);
        EXPECT_EQ(arg.code.bytes(), bytes(c.code)) << c.source;
        EXPECT_EQ(arg.type, c.type) << c.source;
    }
}

TEST(Compiler, ArgumentsByNameWithTheirOperators) {
    // Worked mapping: "bg" fills slot 0 by position; `=` gives assignment 0, `+=` gives 1 and `*=`
    // gives 3; `@20` names slot 20 directly instead of an argument by name.
    CompileResult r = compile({{"game.qms", "*START\nLAYER \"bg\", X=10, Y+=-5, OPACITY=128, @20*=2\n"}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    expect_records(only_script(r).code[0],
                   {{0, 3, 0, bytes(Expr::text("bg"))},
                    {uint8_t(slot("LAYER", "X")), 1, 0, bytes(Expr::integer(10))},
                    {uint8_t(slot("LAYER", "Y")), 1, 1, bytes(Expr::integer(-5))},
                    {uint8_t(slot("LAYER", "OPACITY")), 1, 0, bytes(Expr::integer(128))},
                    {20, 1, 3, bytes(Expr::integer(2))}},
                   "LAYER");
    // LAYER is command 1 of the default table.
    EXPECT_EQ(only_script(r).code[0].command, 1);
}

TEST(Compiler, BlocksCarryTheirJumpTargets) {
    const char* source = "global int x\n"          // 1
                         "*SYSTEM_START\n"          // 2
                         "IF x > 0\n"               // 3  instruction 0
                         "    LET x = 1\n"          // 4  1; 2 is the IFSKIP
                         "ELSE x < 0\n"             // 5  3
                         "    LET x = 2\n"          // 6  4; 5 is the IFSKIP
                         "ELSE\n"                   // 7  6
                         "    LOOP 3\n"             // 8  7
                         "        *INNER\n"         // 9
                         "        LET x += 1\n"     // 10 8
                         "    LOOPEND\n"            // 11 9
                         "IFEND\n"                  // 12 10
                         "LOOP\n"                   // 13 11
                         "    IFSKIP\n"             // 14 12
                         "LOOPEND\n";               // 15 13
    CompileResult r = compile({{"game.qms", source}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    const auto& code = only_script(r).code;
    ASSERT_EQ(code.size(), 14u);
    const uint8_t kIf = 45, kElse = 11, kIfSkip = 46, kIfEnd = 49, kLet = 54, kLoop = 56, kLoopEnd = 59;
    std::vector<std::pair<uint8_t, int32_t>> expected = {
        {kIf, 3},   {kLet, 4},  {kIfSkip, 5}, {kElse, 5},  {kLet, 6},  {kIfSkip, 7}, {kElse, 7},
        {kLoop, 8}, {kLet, 10}, {kLoopEnd, 11}, {kIfEnd, 12}, {kLoop, 13}, {kIfSkip, 14}, {kLoopEnd, 15}};
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(code[n].command, expected[n].first) << n;
        EXPECT_EQ(code[n].line, expected[n].second) << n;
    }
    auto x = Expr::variable(1000);
    // IF's number records hold instruction indexes: slot 1 is 3, the next ELSE, and slot 2 is 10,
    // its IFEND. The else-if points at the next ELSE (6), a plain ELSE has no records, and LOOP
    // holds its count and then the index 9 of its LOOPEND.
    expect_records(code[0], {{0, 1, 0, bytes(Expr(x).push(0).op('>'))}, {1, 1, 0, {}, 3u}, {2, 1, 0, {}, 10u}}, "IF");
    expect_records(code[3], {{0, 1, 0, bytes(Expr(x).push(0).op('<'))}, {1, 1, 0, {}, 6u}}, "else-if");
    expect_records(code[6], {}, "ELSE");
    expect_records(code[7], {{0, 1, 0, bytes(Expr::integer(3))}, {1, 1, 0, {}, 9u}}, "LOOP");
    // A LOOP with no count compiles to a count of -1.
    expect_records(code[11], {{0, 1, 0, bytes(Expr::integer(-1))}, {1, 1, 0, {}, 13u}}, "endless LOOP");
    // Labels: the instruction they stand before and the blocks open around them.
    const auto& labels = r.game.labels;
    // There are two labels, SYSTEM_START and INNER. INNER stands before instruction 8 (`LET x +=
    // 1`), inside one IF and one LOOP, hence both depths are 1.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].name, "INNER");
    EXPECT_EQ(labels[1].instruction, 8);
    EXPECT_EQ(labels[1].if_depth, 1);
    EXPECT_EQ(labels[1].loop_depth, 1);
}

TEST(Compiler, AnExplicitIfskipEndsABranchWithoutASecondOne) {
    // The branch already ends with IFSKIP, so the code is just IF, IFSKIP, ELSE and IFEND, four
    // instructions; @line(40) sets the IFSKIP's line, and the ELSE after it is counted from there
    // as 41.
    CompileResult r = compile({{"game.qms", "*S\nIF 1\nIFSKIP @line(40)\nELSE\nIFEND\n"}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    const auto& code = only_script(r).code;
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(code[1].command, 46);
    EXPECT_EQ(code[1].line, 40);
    EXPECT_EQ(code[2].line, 41); // @line moves the lines after it too
}

TEST(Compiler, CallsReturnsMessagesAndAssignments) {
    const char* source = "global str s\nglobal real r\nglobal int a[3]\n*S\n"
                         "GOSUB *SUB(1, , 2.5, \"t\")\n"
                         "GOSUB (\"S\" + \"UB\")\n"
                         "*SUB\n"
                         "RETURN , a[0]\n"
                         "RETURN 1.5 @flag(3)\n"
                         "TEXTWAIT\n"
                         "TEXTWAIT @message(0x01020304, 7)\n"
                         "TEXTWAIT\n"
                         "LET s += \"x\"\n"
                         "LET r = 1\n"
                         "LET a[] = 0\n";
    CompileResult r = compile({{"game.qms", source}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    const auto& code = only_script(r).code;
    // The call target is a text in slot 0, and each value goes to a slot chosen by its type: the
    // integer to 1, the real to 19 and the text to 36. The empty entry produces no record.
    expect_records(code[0], {{0, 3, 0, bytes(Expr::text("SUB"))}, {1, 1, 0, bytes(Expr::integer(1))},
                             {19, 2, 0, bytes(Expr::real(2.5))}, {36, 3, 0, bytes(Expr::text("t"))}}, "GOSUB");
    // The flag is 4 for the four listed entries, the empty one included; the parenthesised
    // computed target has no argument list and gets 0.
    EXPECT_EQ(code[0].flag, 4);
    EXPECT_EQ(code[1].flag, 0);
    // The leading empty entry produces no record; a[0] is an integer, so it goes to slot 1. Here s
    // is 1000, r is 1001 and a is 1002, so a is 1002.
    expect_records(code[2], {{1, 1, 0, bytes(Expr::element(1002, {0}))}}, "RETURN");
    EXPECT_EQ(code[2].flag, 2);
    // A real return value goes to slot 16; @flag(3) sets the flag outright instead of counting
    // entries.
    expect_records(code[3], {{16, 2, 0, bytes(Expr::real(1.5))}}, "RETURN real");
    EXPECT_EQ(code[3].flag, 3);
    // TEXTWAIT: the first eight bytes of its record identify the message.
    for (auto [n, first, second] : {std::tuple{4, 1u, 0u}, {5, 0x01020304u, 7u}, {6, 2u, 0u}}) {
        const auto& a = code[size_t(n)].arguments.at(0);
        // Rebuilds the first 32-bit value from the four single-byte fields, lowest byte first:
        // slot, reserved, type, assignment.
        EXPECT_EQ(a.slot | a.reserved << 8 | a.type << 16 | uint32_t(a.assignment) << 24, first) << n;
        EXPECT_EQ(a.number_field, second) << n;
    }
    // LET puts its target in record 0, typed as the variable (3 for the text s) and carrying the
    // operator (`+=` is 1), and puts the value in record 1.
    expect_records(code[7], {{0, 3, 1, bytes(Expr::variable(1000))}, {1, 3, 0, bytes(Expr::text("x"))}}, "LET +=");
    expect_records(code[8], {{0, 2, 0, bytes(Expr::variable(1001))}, {1, 1, 0, bytes(Expr::integer(1))}}, "LET real");
    // `a[]` names the whole array, so the target compiles to a reference and not to an element.
    expect_records(code[9], {{0, 1, 0, bytes(Expr().ref(1002))}, {1, 1, 0, bytes(Expr::integer(0))}}, "LET whole");
}

TEST(Compiler, VariablesAreNumberedInOrderOfDeclaration) {
    const char* game = "global int a = 5\n"
                       "global str s = \"x\" + \"y\"\n"
                       "local real r = -1.5\n"
                       "global int big[2][3] @kind(2)\n"
                       "global int pinned @number(2000)\n"
                       "global int after\n"
                       "script \"b.qms\"\n"
                       "*SYSTEM_START\nLET r = 1\n"; // the game file's own code is script 0
    const char* other = "local int l\n*B\nLET l = 2\n";
    CompileResult r = compile({{"game.qms", game}, {"b.qms", other}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    const auto& v = r.game.variables;
    // The 548 system variables take the first entries, and the seven declared ones follow in the
    // order they are written.
    ASSERT_EQ(v.size(), 548u + 7u); // the system variables come first
    EXPECT_EQ(v[0].scope, 3);
    EXPECT_EQ(v[10].type, 2); // SYS.PI
    struct Expected {
        uint8_t scope;
        uint16_t number, owner;
        uint8_t type, kind;
    } expected[] = {{1, 1000, 0, 1, 0}, {1, 1001, 0, 3, 0}, {2, 1002, 0, 2, 0}, {1, 1003, 0, 1, 2},
                    {1, 2000, 0, 1, 0}, {1, 2001, 0, 1, 0}, {2, 2002, 1, 1, 0}};
    for (size_t k = 0; k < 7; ++k) {
        const auto& x = v[548 + k];
        EXPECT_EQ(x.scope, expected[k].scope) << k;
        EXPECT_EQ(x.number, expected[k].number) << k;
        EXPECT_EQ(x.owner, expected[k].owner) << k;
        EXPECT_EQ(x.type, expected[k].type) << k;
        EXPECT_EQ(x.kind, expected[k].kind) << k;
    }
    EXPECT_EQ(v[548].integer, 5);
    // A text initialiser is kept as postfix code, "x" then "y" then '+', and is not folded into
    // "xy".
    EXPECT_EQ(v[549].text.bytes(), bytes(Expr::text("x").then(Expr::text("y")).op('+')));
    EXPECT_EQ(v[550].real, -1.5);
    EXPECT_EQ(v[551].dims, (std::vector<uint32_t>{2, 3}));
    // The highest variable is the largest number handed out, 2002.
    EXPECT_EQ(r.game.highest_variable, 2002);
    // "l" is script 1's local (number 2002).
    EXPECT_FALSE(r.game.scripts.empty());
    EXPECT_EQ(r.game.scripts[1].code[0].arguments[0].code.bytes(), bytes(Expr::variable(2002)));
}

TEST(Compiler, TheGameFileConfiguresTheGame) {
    const char* game =
        "config width=320, height=200, title=\"題名\", debug=1, image_order=(2, 1, 0, 0, 0)\n"
        "scramble_key \"k\"\n"
        "summary count=3, highest=4000\n"
        "commands none\n"
        "command 14 FIN RESTART\n"
        "command 20 \"odd name\" A:str, B:raw:5, C:7:2\n"
        "errors none\n"
        "error 101140 \"wrong\"\n"
        "error 101140 \"really wrong\"\n"
        "runtime_error 2 \"gone\"\n"
        "keytable 0=13, 255=1\n"
        "script \"main.qms\" @value(9)\n"
        "script \"late.qms\" @number(7) @nofile\n";
    CompileResult r = compile({{"game.qms", game}, {"main.qms", "*SYSTEM_START\nFIN\n"}, {"late.qms", "*LATE\nFIN\n"}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    const format::Game& g = r.game;
    EXPECT_EQ(g.config.width, 320);
    EXPECT_EQ(g.config.title, utf8_to_sjis("題名"));
    EXPECT_EQ(g.config.debug_mode, 1);
    EXPECT_EQ(g.config.file_source_options[0], 2);
    EXPECT_EQ(g.key, "k");
    EXPECT_EQ(g.summary_count, 3);
    EXPECT_EQ(g.highest_variable, 4000);
    // `commands none` empties the default table, and defining command 20 makes the table 21
    // entries long (0 to 20).
    ASSERT_EQ(g.commands.size(), 21u);
    EXPECT_EQ(g.commands[14].name, "FIN");
    EXPECT_EQ(g.commands[20].name, "odd name");
    // "raw:5" gives kind 2 with range class 5; "7:2" gives kind 7 directly.
    EXPECT_EQ(g.commands[20].arguments[1].kind, 2);
    EXPECT_EQ(g.commands[20].arguments[1].range_class, 5);
    EXPECT_EQ(g.commands[20].arguments[2].kind, 7);
    // `errors none` drops the catalogue, and a repeated error number keeps only its last text.
    EXPECT_EQ(g.error_texts, (std::vector<std::pair<int32_t, std::string>>{{101140, "really wrong"}}));
    EXPECT_EQ(g.runtime_error_texts[2], "gone");
    // Runtime error numbers that are not listed keep their default texts.
    EXPECT_EQ(g.runtime_error_texts[0], default_runtime_error_texts()[0]);
    // Entries 0 and 255 take the values written; entry 1, which is not listed, reads 1.
    EXPECT_EQ(g.key_table[0], 13);
    EXPECT_EQ(g.key_table[1], 1);
    EXPECT_EQ(g.key_table[255], 1);
    // The game file has no code here, so the two listed files are the only scripts, main.qms being
    // script 0.
    ASSERT_EQ(g.scripts.size(), 2u);
    EXPECT_EQ(g.scripts[0].path, "main.qms");
    EXPECT_EQ(g.scripts[0].value, 9);
    EXPECT_EQ(g.scripts[0].code[0].command, 14);
    EXPECT_EQ(g.scripts[1].number, 7);
    EXPECT_FALSE(g.scripts[1].has_bytecode); // compiled (its label counts), but not written
    ASSERT_EQ(g.labels.size(), 2u);
    EXPECT_EQ(g.labels[1].script, 7);
    // Script 7's file is left out of the encoded game.
    EXPECT_EQ(format::encode_game(g).count("qmbin/qmt00007.qbn"), 0u);

    // The default table cut to a number of commands; the buckets no label uses set at once.
    CompileResult cut = compile({{"game.qms", "commands 60\ncommand 54 SET VAR:raw, VALUE:raw\n"
                                              "label_buckets empty=7, 3=1\n*SYSTEM_START\nSET $1000 = 1\n"}});
    // `commands 60` cuts the default table to 60 entries, keeping FRAMERATE at 29, while `command
    // 54` replaces entry 54. `empty=7` fills every bucket no label uses, `3=1` sets bucket 3, and
    // the bucket of SYSTEM_START stays 0.
    ASSERT_TRUE(cut.ok()) << diagnostics(cut);
    ASSERT_EQ(cut.game.commands.size(), 60u);
    EXPECT_EQ(cut.game.commands[29].name, "FRAMERATE");
    EXPECT_EQ(cut.game.commands[54].name, "SET");
    // A label's bucket is the top 8 bits of the murmur2 hash of its name.
    uint8_t used = uint8_t(murmur2("SYSTEM_START") >> 24);
    ASSERT_TRUE(cut.game.label_buckets);
    for (size_t b = 0; b < 256; ++b)
        EXPECT_EQ((*cut.game.label_buckets)[b], b == 3 ? 1 : b == used ? 0 : 7) << b;

    // By default the error texts are the compiler's catalogue, which a game extends.
    CompileResult d = compile({{"game.qms", "error 101140 \"mine\"\nerror 123456 \"new\"\n*S\n"}});
    ASSERT_TRUE(d.ok()) << diagnostics(d);
    // Redefining 101140 replaces that text where it stands, so only the new number 123456 adds an
    // entry, and it is added at the end.
    EXPECT_EQ(d.game.error_texts.size(), default_error_texts().size() + 1);
    EXPECT_EQ(d.game.error_texts.back(), (std::pair<int32_t, std::string>{123456, "new"}));
    // The default command table has 119 entries.
    EXPECT_EQ(d.game.commands.size(), 119u);
}

TEST(Compiler, EveryErrorIsReportedWithItsPosition) {
    const char* source = "global int x\n"
                         "*SYSTEM_START\n"
                         "LAYR \"bg\"\n"          // 3: unknown command
                         "LET x = \"text\"\n"     // 4: a text into a number variable
                         "WAIT FRAME=(1 + \n";    // 5: unfinished expression
    CompileResult r = compile({{"game.qms", source}});
    // Compilation goes on past each error, so all three are reported.
    ASSERT_EQ(r.diagnostics.size(), 3u) << diagnostics(r);
    EXPECT_EQ(to_string(r.diagnostics[0]), "game.qms:3:1: unknown command 'LAYR'");
    EXPECT_EQ(r.diagnostics[1].line, 4);
    // Column 7 is the '=' of "LET x = \"text\"".
    EXPECT_EQ(r.diagnostics[1].column, 7);
    EXPECT_EQ(r.diagnostics[2].line, 5);
    // Column 17 is just past the final "+ " of "WAIT FRAME=(1 + ", where the missing operand
    // should be.
    EXPECT_EQ(r.diagnostics[2].column, 17);
}

TEST(Compiler, ErrorMessages) {
    struct Case {
        const char* line;
        const char* message; // a part of the message
        int column;
    } cases[] = {
        {"LET y = 1", "unknown variable 'y'", 5},
        {"LAYER NAME=1", "this argument is a text", 7},
        {"WAIT FRAME=\"1\"", "this argument is a number", 6},
        {"WAIT FRAMES=1", "has no argument 'FRAMES'", 6},
        {"WAIT 1, 2", "NAME=value is expected", 9},
        {"LET x = 1 + \"a\"", "'+' needs two texts or two numbers", 11},
        {"LET x = \"a\" - \"b\"", "'-' needs numbers", 13},
        {"LET s -= \"a\"", "a text variable takes only = and +=", 7},
        {"LET 1 = 2", "LET assigns to a variable", 5},
        {"GOTO *NOWHERE", "unknown label *NOWHERE", 7},
        {"ELSE", "ELSE without IF", 1},
        {"IFEND", "IFEND without IF", 1},
        {"LOOPEND", "LOOPEND without LOOP", 1},
        {"IF 1", "this IF has no IFEND", 1},
        {"GOSUB 5", "GOSUB calls a label", 7},
        {"WAIT 1 @color(2)", "unknown annotation @color", 8},
        {"WAIT \"unterminated", "the text has no closing \"", 6},
        {"WAIT 5x", "unexpected character after a number", 7},
        {"LET s = \"\xF0\x9F\x98\x80\"", "has no Shift-JIS code", 10},
        {"config width=1", "'config' belongs in the game file", 1},
        {"*SYSTEM_START", "defined twice", 2},
        {"LET x = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1",
         "nested too deeply", 0},
    };
    for (const auto& c : cases) {
        std::string script = "*SYSTEM_START\n" + std::string(c.line) + "\n";
        CompileResult r = compile({{"game.qms", "global int x\nglobal str s\nscript \"a.qms\"\n"}, {"a.qms", script}});
        ASSERT_EQ(r.diagnostics.size(), 1u) << c.line << "\n" << diagnostics(r);
        const Diagnostic& d = r.diagnostics[0];
        EXPECT_NE(d.message.find(c.message), std::string::npos) << c.line << ": " << d.message;
        EXPECT_EQ(d.file, "a.qms");
        EXPECT_EQ(d.line, 2) << c.line;
        // A column of 0, used for the deep-nesting case, means the column is not checked.
        if (c.column) {
            EXPECT_EQ(d.column, c.column) << c.line;
        }
    }
}

TEST(Compiler, AGameWithoutScriptsIsItsConfigurationAlone) {
    // With no scripts the game is marked configuration-only and encodes to a single file.
    CompileResult r = compile({{"game.qms", "config width=640, height=480, title=\"x\"\n"}});
    ASSERT_TRUE(r.ok()) << diagnostics(r);
    EXPECT_TRUE(r.game.configuration_only);
    EXPECT_EQ(format::encode_game(r.game).size(), 1u);
}

} // namespace
} // namespace qelmar::qmtool
