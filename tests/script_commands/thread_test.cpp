// Script threads: the order of the script pass, THREAD, THREADEND, THREADGET and the
// saved-position text.
#include <gtest/gtest.h>

#include <cstdio>

#include "script_code.h"

namespace qelmar::test {
namespace {

using Threads = ScriptTest;

Expr text(const char* s) { return Expr::text(s); }
Expr thread_name() { return Expr::variable(Sys::ThreadName); }

// A thread body that appends `letter` to `trace` once per frame.
void ticker(ScriptCode& code, const std::string& label, int trace, const char* letter) {
    // Each pass appends the letter once, and the one-frame WAIT ends the thread's turn. The GOTO
    // with a constant label then brings the thread back here on its next turn, so every frame in
    // which the thread runs adds exactly one letter to the trace.
    code.label(label);
    code.append(trace, text(letter));
    code.op("WAIT", {arg(0, Expr::integer(1))});
    code.op("GOTO", {arg(0, text(label.c_str()), 3)});
}

// Argument record numbers pick the parameter: 0 is the thread path, 34 the start label and 3 the
// order number. In order_arg, the assignment field picks the operator applied to the order number.
Argument name_arg(const char* name) { return arg(0, text(name), 3); }
Argument label_arg(const char* label) { return arg(34, text(label), 3); }
Argument order_arg(int64_t order, uint8_t assignment = 0) { return arg(3, Expr::integer(order), 1, assignment); }

// Each thread's letter in a pass shows where the walk reached it. From pass 2 onward, D (order
// 200) comes first and C (10) follows SYSTEM. B and A share order 5, and B, created later, runs
// before A.
TEST_F(Threads, PassRunsLargerOrderFirstAndNewerFirstAmongEquals) {
    int trace = builder.global(3);
    code.op("THREAD", {name_arg("A"), label_arg("TA"), order_arg(5)});
    code.op("THREAD", {name_arg("B"), label_arg("TB"), order_arg(5)});
    code.op("THREAD", {name_arg("C"), label_arg("TC"), order_arg(10)});
    code.op("THREAD", {name_arg("D"), label_arg("TD"), order_arg(200)});
    ticker(code, "TS", trace, "S");
    ticker(code, "TA", trace, "A");
    ticker(code, "TB", trace, "B");
    ticker(code, "TC", trace, "C");
    ticker(code, "TD", trace, "D");
    // There are three frames, and each runs one pass, so the trace holds one group of letters per
    // frame.
    run(3);
    // Pass 1 walks the root's children from the last position: SYSTEM inserts the new threads
    // before itself, so only A, now at the one position still ahead, runs in this pass; D went
    // behind the walk.
    EXPECT_EQ(engine->text(trace), "SA" "DSCBA" "DSCBA");
}

TEST_F(Threads, RerunRequestRunsANewThreadInTheSameFrame) {
    // The same game is built twice, without and with record 37, so that the two traces differ only
    // in the rerun request.
    for (bool rerun : {false, true}) {
        ScriptGame g;
        int trace = g.builder.global(3);
        std::vector<Argument> arguments = {name_arg("D"), label_arg("TD"), order_arg(200)};
        // Record 37 set to 1 asks for the repeated pass in the frame that created the thread.
        // Frame 1 then yields "SD" instead of "S".
        if (rerun) arguments.push_back(arg(37, Expr::integer(1)));
        g.code.op("THREAD", arguments);
        ticker(g.code, "TS", trace, "S");
        ticker(g.code, "TD", trace, "D");
        g.run(2);
        // The repeated pass runs only D: SYSTEM has its mark for this frame.
        EXPECT_EQ(g.engine->text(trace), rerun ? "SD" "DS" : "S" "DS");
    }
}

// Worked numbers: A starts at 100. The add form with 5 applies twice because of the rerun request,
// giving 100 + 5 + 5 = 110. Subtracting 1000 gives -890, which is kept at the lower limit, so the
// result is 1.
TEST_F(Threads, OrderChangesApplyTheOperatorAndAgainWithTheRerunRequest) {
    int first = builder.global(1), second = builder.global(1);
    code.op("THREAD", {name_arg("A"), label_arg("IDLE"), order_arg(100)});
    code.op("THREAD", {name_arg("A"), order_arg(5, 1), arg(37, Expr::integer(1))});
    // For THREADGET, record 1 names the variable that receives the answer, and record 5 set to 1
    // selects the order number.
    code.op("THREADGET", {name_arg("A"), arg(1, Expr::variable(first)), arg(5, Expr::integer(1))});
    code.op("THREAD", {name_arg("A"), order_arg(1000, 2)}); // kept at 1 or more
    code.op("THREADGET", {name_arg("A"), arg(1, Expr::variable(second)), arg(5, Expr::integer(1))});
    code.end();
    code.label("IDLE");
    code.op("WAIT", {arg(0, Expr::integer(1))});
    run();
    EXPECT_EQ(engine->integer(first), 110);
    EXPECT_EQ(engine->integer(second), 1);
}

// SYSTEM waits one frame first, so W has already entered W1's IF and sits in the W1L loop when the
// second THREAD sends it to W2.
TEST_F(Threads, RestartAtALabelKeepsTheNestingAndReplacesTheParameters) {
    int x = builder.global(1), y = builder.global(2), depth = builder.global(1),
        p1 = builder.global(1), p2 = builder.global(1);
    // Record 4 becomes the first integer parameter and record 14 the first real parameter. The
    // integer 3 is read back as the real 3.0.
    code.op("THREAD", {name_arg("W"), label_arg("W1"), arg(4, Expr::integer(11)), arg(14, Expr::integer(3))});
    code.op("WAIT", {arg(0, Expr::integer(1))});
    // The restart passes only record 5, the second parameter. The expectations show that the first
    // parameter reads 0 afterwards: the old value 11 is replaced, not kept.
    code.op("THREAD", {name_arg("W"), label_arg("W2"), arg(5, Expr::integer(22))});
    code.label("IDLE");
    code.op("WAIT", {arg(0, Expr::integer(1))});
    code.op("GOTO", {arg(0, text("IDLE"), 3)});
    code.label("W1");
    code.let(Expr::variable(x), sys(Sys::ThreadParam, 1));
    code.let(Expr::variable(y), sys(Sys::ThreadParamReal, 1), 0, 2);
    code.if_(Expr::integer(1));
    code.label("W1L");
    code.op("WAIT", {arg(0, Expr::integer(1))});
    code.op("GOTO", {arg(0, text("W1L"), 3)});
    code.end_if();
    code.label("W2");
    // A THREADGET without a name asks about the running thread itself. Record 16 selects its
    // current nesting depth.
    code.op("THREADGET", {arg(1, Expr::variable(depth)), arg(16, Expr::integer(1))});
    code.let(Expr::variable(p1), sys(Sys::ThreadParam, 1));
    code.let(Expr::variable(p2), sys(Sys::ThreadParam, 2));
    code.op("WAIT", {arg(0, Expr::integer(100))});
    run(3);
    EXPECT_EQ(engine->integer(x), 11);
    EXPECT_DOUBLE_EQ(engine->real(y), 3.0);
    EXPECT_EQ(engine->integer(depth), 1); // the IF of W1 is still open
    EXPECT_EQ(engine->integer(p1), 0);
    EXPECT_EQ(engine->integer(p2), 22);
}

// Four threads end in three different ways. None of the ending threads appends its letter, so only
// X's ticker contributes to the trace.
TEST_F(Threads, ThreadsEndByThreadEndOrByReturnWithoutACall) {
    int trace = builder.global(3), exists = builder.global(1, {3});
    code.op("THREAD", {name_arg("X"), label_arg("TX"), order_arg(1)});
    code.op("THREAD", {name_arg("Y"), label_arg("TY"), order_arg(1)});
    code.op("THREAD", {name_arg("Z"), label_arg("TZ"), order_arg(1)});
    code.op("THREAD", {name_arg("V"), label_arg("TV"), order_arg(1)});
    // In this pass only X runs (the others are behind the walk); in the next one the others end.
    code.op("WAIT", {arg(0, Expr::integer(2))});
    // X is ended by name from SYSTEM. The trace's two x letters show it ran in frames 1 and 2
    // before this point was reached in frame 3.
    code.op("THREADEND", {name_arg("X")});
    int k = 0;
    for (const char* name : {"X", "Y", "Z"})
        code.op("THREADGET", {name_arg(name), arg(1, Expr::element(exists, {k++})), arg(2, Expr::integer(1))});
    code.op("THREADEND", {name_arg("SYSTEM")});
    code.end();
    ticker(code, "TX", trace, "x");
    code.label("TY");
    // The RETURN runs with no call open, and it ends Y before "y" can be appended.
    code.op("RETURN");
    code.append(trace, text("y"));
    code.label("TZ");
    // Z ends itself by naming its own path.
    code.op("THREADEND", {name_arg("Z")});
    code.append(trace, text("z"));
    code.label("TV");
    // With no name, THREADEND ends the thread that runs it. The find after the run confirms that
    // V's node is gone from the tree.
    code.op("THREADEND");
    code.append(trace, text("v"));
    run(3);
    EXPECT_EQ(engine->text(trace), "xx");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine->integer(exists, i), 0) << i;
    EXPECT_EQ(engine->last_report(), 101420);
    EXPECT_EQ(e().script.threads.find("V", NodeKind::Leaf), nullptr);
}

// The empty-named group under the root is the one folder threads can be created in.
TEST_F(Threads, AThreadInTheEmptyNamedFolderRunsAtTheFoldersPlace) {
    // The path "//T" names T inside the empty-named folder. The same node is found afterwards
    // under "/T".
    int trace = builder.global(3), exists = builder.global(1);
    code.op("THREAD", {name_arg("//T"), label_arg("TT")});
    code.op("WAIT", {arg(0, Expr::integer(1))});
    // The one-frame WAIT lets T run once before SYSTEM checks that the thread exists and then
    // ENDs.
    code.op("THREADGET", {name_arg("//T"), arg(1, Expr::variable(exists)), arg(2, Expr::integer(1))});
    code.end();
    ticker(code, "TT", trace, "t");
    run(3);
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->text(trace), "t"); // in frame 2 SYSTEM ends the engine first
    EXPECT_EQ(engine->integer(exists), 1);
    EXPECT_NE(e().script.threads.find("/T", NodeKind::Leaf), nullptr);
}

TEST_F(Threads, CommandErrors) {
    struct Case {
        std::vector<Argument> arguments;
        int report;
    } cases[] = {
        {{name_arg("folder/")}, 101293},
        {{name_arg("NOPE")}, 101400},
        {{name_arg("nofolder/x"), label_arg("IDLE")}, 100230},
        {{name_arg("x/a b")}, 100242}, // spaces are checked in paths with separators
        {{name_arg("T"), label_arg("NOWHERE")}, 108180},
    };
    // Each case builds a fresh game, so last_report holds only the report of that case. The IDLE
    // label exists in every case, so only the label named by the case can be missing.
    for (const Case& c : cases) {
        ScriptGame g;
        g.code.op("THREAD", c.arguments);
        g.code.end();
        g.code.label("IDLE");
        g.code.end();
        g.run();
        EXPECT_EQ(g.engine->last_report(), c.report);
    }
}

// Thread G is made to sit in a WAIT inside a routine of script 1, called from an IF block of
// script 0. SYSTEM then queries it with one selector per value slot.
TEST_F(Threads, ThreadGetReadsAnotherThreadInsideACall) {
    int path = builder.global(3), call_path = builder.global(3),
        missing = builder.global(3, {}, 0, 0, text("x"));
    int values = builder.global(1, {10});
    code.op("THREAD", {name_arg("G"), label_arg("TG"), order_arg(1)});
    code.op("WAIT", {arg(0, Expr::integer(1))});
    int k = 0;
    // The selectors 7, 10, 8, 11, 17 and 16 fill values[0] to values[5]. Their expected answers
    // are 1, 0, 77, 55, 1 and 1, where 77 and 55 are the lines set below.
    for (int selector : {7, 10, 8, 11, 17, 16}) {
        code.op("THREADGET", {name_arg("G"), arg(1, Expr::element(values, {k++})), arg(uint8_t(selector), Expr::integer(1))});
    }
    // Existence wins over the order number; a self-inquiry reads its own line.
    code.op("THREADGET", {name_arg("G"), arg(1, Expr::element(values, {k++})), arg(5, Expr::integer(1)), arg(2, Expr::integer(1))});
    // With no name, the query reads the running thread's own current line. This SYSTEM THREADGET
    // is expected to return 10.
    code.op("THREADGET", {arg(1, Expr::element(values, {k++})), arg(8, Expr::integer(1))});
    // Selector 6 reads the path of the script G is waiting in, script1.qms. Selector 9 reads the
    // path of the script that made the call, main.qms.
    code.op("THREADGET", {name_arg("G"), arg(1, Expr::variable(path)), arg(6, Expr::integer(1))});
    code.op("THREADGET", {name_arg("G"), arg(1, Expr::variable(call_path)), arg(9, Expr::integer(1))});
    // For a missing thread, the text answer replaces the initial "x" with an empty text, and
    // existence reads 0. Neither query leaves a report.
    code.op("THREADGET", {name_arg("NONE"), arg(1, Expr::variable(missing)), arg(6, Expr::integer(1))});
    code.op("THREADGET", {name_arg("NONE"), arg(1, Expr::element(values, {k++})), arg(2, Expr::integer(1))});
    code.end();
    code.label("TG");
    code.if_(Expr::integer(1));
    int gosub = code.op("GOSUB", {arg(0, text("SUB"), 3)});
    code.end_if();
    ScriptCode sub(builder, 1);
    sub.label("SUB");
    sub.op("NOP0");
    int wait = sub.op("WAIT", {arg(0, Expr::integer(100))});
    // These distinct line numbers let selectors 8 and 11 tell the waiting instruction, 77, apart
    // from the GOSUB that called it, 55.
    builder.script(1).code[size_t(wait)].line = 77;
    builder.script(0).code[size_t(gosub)].line = 55;
    run(2);
    EXPECT_EQ(engine->last_report(), 0);
    std::vector<int64_t> expected = {1, 0, 77, 55, 1, 1, 1, 10, 0};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(engine->integer(values, int64_t(i)), expected[i]) << i;
    EXPECT_EQ(engine->text(path), "script1.qms");
    EXPECT_EQ(engine->text(call_path), "main.qms");
    EXPECT_EQ(engine->text(missing), "");
}

// The text of a thread waiting in a routine of script 1, called from a loop inside an IF block of
// script 0, is restored into a new thread, which goes on exactly where the first one was.
TEST_F(Threads, SavedPositionRoundTrip) {
    // The instruction numbers in the trailing comments are the ones the saved text encodes. In the
    // trace, "W" and then "X" appended by the routine show which thread was running at that point.
    int trace = builder.global(3), saved = builder.global(3);
    code.op("THREAD", {name_arg("W"), label_arg("TW"), order_arg(50)});                   // 0
    code.op("WAIT", {arg(0, Expr::integer(2))});                                            // 1
    // After SYSTEM's two-frame WAIT, selector 19 writes W's saved position into saved. W is then
    // ended, and X is created from that text through record 35.
    code.op("THREADGET", {name_arg("W"), arg(1, Expr::variable(saved)), arg(19, Expr::integer(1))}); // 2
    code.op("THREADEND", {name_arg("W")});                                                  // 3
    code.op("THREAD", {name_arg("X"), label_arg("IDLE"), order_arg(50), arg(35, Expr::variable(saved), 3)}); // 4
    code.label("IDLE");
    code.op("WAIT", {arg(0, Expr::integer(1))});                                            // 5
    code.op("GOTO", {arg(0, text("IDLE"), 3)});                                             // 6
    code.label("TW");
    code.if_(Expr::integer(1));                                                             // 7, end 12
    code.loop(Expr::integer(3));                                                            // 8, end 11
    code.op("GOSUB", {arg(0, text("SUB"), 3)});                                             // 9
    code.append(trace, joined({text("w"), as_text(Expr::variable(Sys::LoopCount))}));                   // 10
    code.end_loop();                                                                        // 11
    code.end_if();                                                                          // 12
    code.append(trace, text("end"));                                                        // 13
    code.op("GOTO", {arg(0, text("IDLE"), 3)});                                             // 14

    ScriptCode sub(builder, 1);
    sub.label("SUB");
    sub.if_(Expr::integer(1));                                                              // 0, end 4
    // LoopCount inside the routine still reads the caller's loop, which gives s1, s2 and s3 across
    // the iterations.
    sub.append(trace, joined({text("s"), as_text(Expr::variable(Sys::LoopCount))}));                    // 1
    sub.op("WAIT", {arg(0, Expr::integer(1))});                                             // 2
    sub.append(trace, thread_name());                                                       // 3
    sub.end_if();                                                                           // 4
    sub.op("RETURN");                                                                       // 5
    run(5);

    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->text(trace), "s1Ww1s2" "Xw2s3Xw3end");
    // Numbers are written as letters, each being 'a' plus one 4-bit digit. For example, "aaaaaaah"
    // is 7, "aaaaaaam" is 12, and the final length "aaaaaaal" is 11, the length of script1.qms.
    std::string expected = std::string("\1\2\3\4\5\6\7\10", 8) +
                           "ac"                                   // two IF blocks
                           "aa" "aaaaaaah" "aaaaaaam"             // loop depth 0, IF 7, IFEND 12
                           "ab" "aaaaaaaa" "aaaaaaae"             // loop depth 1, IF 0, IFEND 4
                           "ab"                                   // one call
                           "ab" "ab" "aaaaaaak" "aaaaaaaa"        // from depths 1, 1; back to 10 of script 0
                           "ab"                                   // one loop
                           "ab" "aaaaaaaj" "aaaaaaal" "aaaaaaac" "aaaaaaad" // IF depth 1, 9 to 11, 2 of 3
                           "aaaaaaaa"                             // message position
                           "aaaaaaad"                             // after the WAIT
                           "aaaaaaal" "script1.qms";
    EXPECT_EQ(e().script.variables.read_text(saved, 0), expected);
}

// Texts that the encoder cannot have written are refused and leave the thread as it was.
TEST_F(Threads, CorruptSavedPositionsAreRefused) {
    // The builder places the header, the block and loop depths, a zero message position, the
    // instruction and the path length before the path. For "main.qms", 8 >> 4 gives 'a' and 8 & 15
    // gives 'i', so the length reads "aaaaaaai".
    auto position = [](const std::string& depths, const std::string& instruction,
                       const std::string& path) {
        char length[9];
        std::snprintf(length, sizeof length, "aaaaaa%c%c", 'a' + int(path.size() >> 4), 'a' + int(path.size() & 15));
        return std::string("\1\2\3\4\5\6\7\10", 8) + depths + "aaaaaaaa" + instruction + length + path;
    };
    // Instruction "aaaaaaac" is 2, which the last check expects as X's instruction pointer once
    // the text is accepted.
    std::string valid = position("aaaaaa", "aaaaaaac", "main.qms");
    // "ea" encodes 4 * 16 + 0 = 64 blocks, and each of the 64 entries holds a depth pair and two
    // 8-letter numbers.
    std::string deep = "ea";
    for (int k = 0; k < 64; ++k) deep += "aa" "aaaaaaab" "aaaaaaab";
    struct Case {
        const char* name;
        std::string text;
        int report;
    } cases[] = {
        {"valid", valid, 0},
        {"other letter case of the path", position("aaaaaa", "aaaaaaac", "MAIN.qms"), 0},
        {"one byte short", valid.substr(0, valid.size() - 1), 900000},
        {"one byte more", valid + "s", 900000},
        {"letter after p", position("aaaaaa", "aaaaaaqb", "main.qms"), 900000},
        {"no header", "x" + valid.substr(1), 900000},
        {"instruction past the script", position("aaaaaa", "aaaaaabb", "main.qms"), 900000},
        {"negative instruction", position("aaaaaa", "paaaaaab", "main.qms"), 900000},
        {"64 blocks", position(deep + "aaaa", "aaaaaaab", "main.qms"), 900000},
        {"call into no script", position("aa" "ab" "aa" "aa" "aaaaaaab" "aaaaaadd" "aa", "aaaaaaab", "main.qms"), 900000},
        {"unknown script", position("aaaaaa", "aaaaaaab", "nope.qms"), 102130},
    };
    // Each case gets a fresh game in which the corrupt text is the initial value of a text global.
    // X is created from that text at the game's first THREAD.
    for (const Case& c : cases) {
        ScriptGame g;
        int text_variable = g.builder.global(3, {}, 0, 0, Expr::text(c.text));
        // X never runs (run flag A is 0): its instruction pointer shows what the text did.
        g.code.op("THREAD", {name_arg("X"), label_arg("IDLE"), arg(1, Expr::integer(0)),
                             arg(35, Expr::variable(text_variable), 3)});
        g.code.label("IDLE");
        g.code.op("WAIT", {arg(0, Expr::integer(1))});
        g.code.op("GOTO", {arg(0, text("IDLE"), 3)});
        g.run();
        // A refused text must leave no partial state behind, and the instruction pointer check
        // after this line shows whether the text was applied.
        EXPECT_EQ(g.engine->last_report(), c.report) << c.name;
        // Restored: at instruction 2; refused: at IDLE, where THREAD put it.
        EXPECT_EQ(g.thread("X").instruction_pointer, c.report == 0 ? 2 : 1) << c.name;
    }
}

} // namespace
} // namespace qelmar::test
