// Control flow: IF blocks, loops, jumps and calls, waits, END and OPTION, and the reports for
// nesting that a compiled script gets wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "script_code.h"

namespace qelmar::test {
namespace {

using ControlFlow = ScriptTest;

// The current loop iteration, which counts from 1.
Expr loop_iteration() { return Expr::variable(Sys::LoopCount); }
// Reads array[index] with a computed index: an open, the index expression, then a close.
Expr element_at(int array, Expr index) { return Expr().open_index(array).then(index).close_index(); }

// Four iterations numbered 1 to 4: 1 takes the IF, 2 the ELSEIF, and 3 and 4 the ELSE. Element 0
// is never written, and afterwards both depth counters are back to 0.
TEST_F(ControlFlow, ElseIfChainsPickOneBranchPerIteration) {
    int r = builder.global(1, {5});
    code.loop(Expr::integer(4));
    code.if_(equals(loop_iteration(), 1));
    code.let(element_at(r, loop_iteration()), Expr::integer(10));
    code.else_if(equals(loop_iteration(), 2));
    code.let(element_at(r, loop_iteration()), Expr::integer(20));
    code.else_();
    code.let(element_at(r, loop_iteration()), Expr::integer(30));
    code.end_if();
    code.end_loop();
    code.end();
    run();
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->integer(r, 0), 0);
    EXPECT_EQ(engine->integer(r, 1), 10);
    EXPECT_EQ(engine->integer(r, 2), 20);
    EXPECT_EQ(engine->integer(r, 3), 30);
    EXPECT_EQ(engine->integer(r, 4), 30);
    EXPECT_EQ(thread("SYSTEM").if_depth, 0);
    EXPECT_EQ(thread("SYSTEM").loop_depth, 0);
}

TEST_F(ControlFlow, LoopCountsAndTheIterationNumber) {
    struct Case {
        int64_t count;
        const char* trace;
    } cases[] = {
        {0, ""},              // the body is skipped
        {3, "1,2,3,"},        // system variable 48 counts from 1
        {-5, "1,"},           // any negative count but -1 runs the body once
        {-1, "1,2,3,4,"},     // endless until the BREAK at iteration 4
    };
    // Each count runs in its own game. after is set behind the loop in every case, which shows
    // that the loop ends and execution goes on.
    for (const Case& c : cases) {
        ScriptGame g;
        ScriptCode& s = g.code;
        int trace = g.builder.global(3), after = g.builder.global(1);
        s.loop(Expr::integer(c.count));
        // Appends the iteration number and a comma to the trace on each pass.
        s.append(trace, joined({as_text(loop_iteration()), Expr::text(",")}));
        // The BREAK fires only on iteration 4, so it matters only for the endless count -1.
        s.if_(equals(loop_iteration(), 4));
        s.op("BREAK");
        s.end_if();
        s.end_loop();
        s.let(Expr::variable(after), Expr::integer(1));
        s.end();
        TestEngine& run = g.run();
        EXPECT_EQ(run.text(trace), c.trace) << c.count;
        EXPECT_EQ(run.integer(after), 1) << c.count;
        EXPECT_EQ(run.last_report(), 0) << c.count;
    }
}

TEST_F(ControlFlow, BreakAndContinueLeaveSeveralLoopsAndTheirBlocks) {
    int trace = builder.global(3), outer = builder.global(1);
    // Outer 1 writes "11 " and "12 ", then CONTINUE 2 starts outer 2 without writing "e ". Outer 2
    // writes "21 " and "22 ", and BREAK 2 leaves both loops. So "e " never appears and "done"
    // follows directly.
    code.loop(Expr::integer(3));
    code.let(Expr::variable(outer), loop_iteration());
    code.loop(Expr::integer(3));
    code.append(trace, joined({as_text(Expr::variable(outer)), as_text(loop_iteration()), Expr::text(" ")}));
    // True only when outer is o and the inner iteration is i; '&' gives 1 only if both comparisons
    // do.
    auto at = [&](int o, int i) {
        return binary(equals(Expr::variable(outer), o), equals(loop_iteration(), i), '&');
    };
    code.if_(at(1, 2));
    code.op("CONTINUE", {arg(0, Expr::integer(2))}); // the next outer iteration, "e" skipped
    code.end_if();
    code.if_(at(2, 2));
    code.if_(Expr::integer(1));
    // Leaving the loops also closes both enclosing IF blocks, as the depth checks below confirm.
    code.op("BREAK", {arg(0, Expr::integer(2))}); // out of both loops and both blocks
    code.end_if();
    code.end_if();
    code.end_loop();
    code.append(trace, Expr::text("e "));
    code.end_loop();
    code.append(trace, Expr::text("done"));
    code.op("BREAK", {arg(0, Expr::integer(0))}); // no levels: nothing happens
    code.end();
    run();
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->text(trace), "11 12 21 22 done");
    EXPECT_EQ(thread("SYSTEM").if_depth, 0);
    EXPECT_EQ(thread("SYSTEM").loop_depth, 0);
}

TEST_F(ControlFlow, IfRedoTestsAgainAndIfBreakLeavesBlocks) {
    int count = builder.global(1), x = builder.global(1), y = builder.global(1);
    // IFREDO runs the IF again until its condition fails.
    code.if_(binary(Expr::variable(count), Expr::integer(3), '<'));
    // Mode 1 adds to the variable instead of assigning to it, as LabelGetTestsExistence shows with
    // 0 + 5.
    code.let(Expr::variable(count), Expr::integer(1), 1);
    code.op("IFREDO");
    code.end_if();
    // IFBREAK 2 continues at the outer block's IFEND.
    code.if_(Expr::integer(1));
    code.if_(Expr::integer(1));
    code.let(Expr::variable(x), Expr::integer(1));
    // x stays 1 because the jump skips both x = 2 and x = 3, while y = 1 after the outer IFEND
    // still runs.
    code.op("IFBREAK", {arg(0, Expr::integer(2))});
    code.let(Expr::variable(x), Expr::integer(2));
    code.end_if();
    code.let(Expr::variable(x), Expr::integer(3));
    code.end_if();
    code.let(Expr::variable(y), Expr::integer(1));
    code.end();
    run();
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->integer(count), 3);
    EXPECT_EQ(engine->integer(x), 1);
    EXPECT_EQ(engine->integer(y), 1);
    EXPECT_EQ(thread("SYSTEM").if_depth, 0);
}

// Scripts the compiler would not write: each one stops the engine with its report.
TEST_F(ControlFlow, UnmatchedClosingCommandsAreReported) {
    struct Case {
        const char* name;
        std::function<void(ScriptCode&)> write;
        int report;
    } cases[] = {
        {"IFEND", [](ScriptCode& s) { s.op("IFEND"); }, 101300},
        {"ELSE", [](ScriptCode& s) { s.op("ELSE"); }, 101300},
        {"IFSKIP", [](ScriptCode& s) { s.op("IFSKIP"); }, 101300},
        {"RETURN in SYSTEM", [](ScriptCode& s) { s.op("RETURN"); }, 101300},
        {"BREAK", [](ScriptCode& s) { s.op("BREAK"); }, 101300},
        {"CONTINUE", [](ScriptCode& s) { s.op("CONTINUE"); }, 101300},
        {"IFBREAK 2 in one block",
         [](ScriptCode& s) {
             s.if_(Expr::integer(1));
             s.op("IFBREAK", {arg(0, Expr::integer(2))});
             s.end_if();
         },
         101300},
        {"LOOPEND", [](ScriptCode& s) { s.op("LOOPEND"); }, 108120},
        {"GOTO nowhere", [](ScriptCode& s) { s.op("GOTO", {arg(0, Expr::text("NOWHERE"), 3)}); },
         108180},
    };
    // A fresh game per case, run for two frames. Each script stops at its command, so the
    // assignment to after never runs and after stays 0.
    for (const Case& c : cases) {
        ScriptGame g;
        int after = g.builder.global(1);
        c.write(g.code);
        g.code.let(Expr::variable(after), Expr::integer(1));
        g.code.end();
        TestEngine& run = g.run(2);
        EXPECT_EQ(run.last_report(), c.report) << c.name;
        EXPECT_TRUE(run.quit()) << c.name;
        EXPECT_EQ(run.integer(after), 0) << c.name;
    }
}

// IF blocks and LOOPs both allow 63 open levels. Opening a 64th reports 101600 before the
// innermost assignment can run.
TEST_F(ControlFlow, SixtyThreeLevelsNestAndTheSixtyFourthIsReported) {
    for (bool blocks : {true, false}) {
        const char* opener = blocks ? "IF" : "LOOP";
        for (int levels : {63, 64}) {
            ScriptGame g;
            ScriptCode& s = g.code;
            int deepest = g.builder.global(1);
            for (int k = 0; k < levels; ++k) {
                if (blocks) s.if_(Expr::integer(1));
                else s.loop(Expr::integer(1));
            }
            s.let(Expr::variable(deepest), Expr::integer(1));
            for (int k = 0; k < levels; ++k) {
                if (blocks) s.end_if();
                else s.end_loop();
            }
            s.end();
            TestEngine& run = g.run();
            EXPECT_EQ(run.last_report(), levels == 63 ? 0 : 101600) << opener << levels;
            EXPECT_EQ(run.integer(deepest), levels == 63 ? 1 : 0) << opener << levels;
        }
    }
}

TEST_F(ControlFlow, SixtyThreeNestedCallsWorkAndTheSixtyFourthIsReported) {
    // With limit 63 the routine recurses until calls reaches 63, and every RETURN unwinds back to
    // the main code. With limit 64 the 64th GOSUB is refused with 101600, so calls stays 63 and
    // done is never set.
    for (int limit : {63, 64}) {
        ScriptGame g;
        ScriptCode& s = g.code;
        int calls = g.builder.global(1), done = g.builder.global(1);
        s.op("GOSUB", {arg(0, Expr::text("R"), 3)});
        s.let(Expr::variable(done), Expr::integer(1));
        s.end();
        // R: calls += 1; IF calls < limit: GOSUB R; RETURN
        s.label("R");
        s.let(Expr::variable(calls), Expr::integer(1), 1);
        s.if_(binary(Expr::variable(calls), Expr::integer(limit), '<'));
        s.op("GOSUB", {arg(0, Expr::text("R"), 3)});
        s.end_if();
        s.op("RETURN");
        TestEngine& run = g.run();
        EXPECT_EQ(run.last_report(), limit == 63 ? 0 : 101600);
        EXPECT_EQ(run.integer(calls), 63);
        EXPECT_EQ(run.integer(done), limit == 63 ? 1 : 0);
    }
}

// A routine in another script reads its parameters and returns values; a GOTO inside it counts
// the label's depths from the depths at the call.
TEST_F(ControlFlow, GosubIntoAnotherScriptAndBack) {
    int p1 = builder.global(1), p2 = builder.global(1), r3 = builder.global(2),
        s4 = builder.global(3), count = builder.global(1), given3 = builder.global(1),
        given5 = builder.global(1), depth = builder.global(1), text = builder.global(3),
        return_count = builder.global(1), i2 = builder.global(1), label_name = builder.global(3),
        after = builder.global(1);
    // The label name is held in a text variable and looked up only when the GOSUB runs.
    code.let(Expr::variable(label_name), Expr::text("SUB"), 0, 3);
    code.if_(Expr::integer(1));
    // GOSUB SUB 7, -3, 7 / 2 (real: 3.5), "abc" with the name in a variable (looked up now).
    code.op("GOSUB",
            {arg(0, Expr::variable(label_name), 3), arg(1, Expr::integer(7)), arg(2, Expr::integer(-3)),
             arg(19, binary(Expr::integer(7), Expr::integer(2), '/')), arg(36, Expr::text("abc"), 3)},
            4);
    // After the RETURN, ResultStr 1 holds "back", ResultCount 0 the count 2, and Result 2 the
    // integer 42.
    code.let(Expr::variable(text), sys(Sys::ResultStr, 1), 0, 3);
    code.let(Expr::variable(return_count), sys(Sys::ResultCount, 0));
    code.let(Expr::variable(i2), sys(Sys::Result, 2));
    code.end_if();
    code.let(Expr::variable(after), Expr::integer(1));
    code.end();

    // The routine lives in script 1, so the GOSUB crosses scripts.
    ScriptCode sub(builder, 1);
    sub.label("SUB");
    // Slots 1, 2, 19 and 36 arrive as parameters 1 to 4, read as integer, integer, real and text.
    // The real slot evaluates 7 / 2 as 3.5.
    sub.let(Expr::variable(p1), sys(Sys::Param, 1));
    sub.let(Expr::variable(p2), sys(Sys::Param, 2));
    sub.let(Expr::variable(r3), sys(Sys::ParamReal, 3), 0, 2);
    sub.let(Expr::variable(s4), sys(Sys::ParamStr, 4), 0, 3);
    // ParamCount 0 is the number of parameters given, 4. ParamCount n is 1 when parameter n was
    // given and 0 beyond the count.
    sub.let(Expr::variable(count), sys(Sys::ParamCount, 0));
    sub.let(Expr::variable(given3), sys(Sys::ParamCount, 3));
    sub.let(Expr::variable(given5), sys(Sys::ParamCount, 5));
    // The GOTO enters an IF block from outside. The label's one block is added to the caller's one
    // open block, so THREADGET stores a depth of 2.
    sub.op("GOTO", {arg(0, Expr::text("INNER"), 3)});
    sub.if_(Expr::integer(0));
    sub.label("INNER"); // one block deep in the routine, one more at the call
    sub.op("THREADGET", {arg(1, Expr::variable(depth)), arg(16, Expr::integer(1))});
    sub.end_if();
    // Two return values: a text in slot 32 and an integer in slot 1.
    sub.op("RETURN", {arg(32, Expr::text("back"), 3), arg(1, Expr::integer(42))}, 2);
    run();

    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->integer(p1), 7);
    EXPECT_EQ(engine->integer(p2), -3);
    EXPECT_DOUBLE_EQ(engine->real(r3), 3.5);
    EXPECT_EQ(engine->text(s4), "abc");
    EXPECT_EQ(engine->integer(count), 4);
    EXPECT_EQ(engine->integer(given3), 1);
    EXPECT_EQ(engine->integer(given5), 0); // beyond the count
    EXPECT_EQ(engine->integer(depth), 2);
    EXPECT_EQ(engine->text(text), "back");
    EXPECT_EQ(engine->integer(return_count), 2);
    EXPECT_EQ(engine->integer(i2), 42);
    EXPECT_EQ(engine->integer(after), 1);
    // Call and block depths are back to 0 once the routine returns and the caller's IF closes.
    EXPECT_EQ(thread("SYSTEM").call_depth, 0);
    EXPECT_EQ(thread("SYSTEM").if_depth, 0);
}

TEST_F(ControlFlow, JumpIntoAScriptWithoutItsFileIsReported) {
    // Both jumps target a label whose script file is removed. Each reports 104060, the report a
    // missing file gives at load.
    for (const char* command : {"GOTO", "GOSUB"}) {
        ScriptGame g;
        g.code.op(command, {arg(0, Expr::text("THERE"), 3)});
        g.code.end();
        ScriptCode other(g.builder, 1);
        other.label("THERE");
        other.end();
        auto files = format::encode_game(g.builder.game);
        files.erase("qmbin/qmt00001.qbn");
        // Loading succeeds without script 1's file; the report comes only at the jump.
        TestEngine run(files, "qmbin");
        ASSERT_EQ(run.start(), 0);
        run.run(2);
        EXPECT_EQ(run.last_report(), 104060) << command;
        EXPECT_TRUE(run.quit()) << command;
    }
}

// A label whose depths the compiler could not have written is refused at the jump.
TEST_F(ControlFlow, GotoToALabelDeeperThanSixtyThreeIsReported) {
    code.op("GOTO", {arg(0, Expr::text("DEEP"), 3)});
    code.end();
    // Declares DEEP in script 1 with a recorded depth of 64, one past the nesting limit.
    builder.label("DEEP", 1, 0, 64, 0);
    run();
    EXPECT_EQ(engine->last_report(), 101600);
}

TEST_F(ControlFlow, WaitCountsFramesAndMilliseconds) {
    int a = builder.global(1), b = builder.global(1), c = builder.global(1), d = builder.global(1),
        t0 = builder.global(1), t1 = builder.global(1);
    // Variable 110, named pass here, is read before and after each WAIT.
    Expr pass = Expr::variable(110);
    code.let(Expr::variable(a), pass);
    // With both a frame count and milliseconds given, 3 frames elapse rather than 500 ms.
    code.op("WAIT", {arg(0, Expr::integer(3)), arg(1, Expr::integer(500))}); // frames win
    code.let(Expr::variable(b), pass);
    code.let(Expr::variable(t0), sys(Sys::Clock, 0));
    code.op("WAIT", {arg(1, Expr::integer(100))});
    code.let(Expr::variable(t1), sys(Sys::Clock, 0));
    code.let(Expr::variable(c), pass);
    code.op("WAIT", {arg(0, Expr::integer(0)), arg(1, Expr::integer(0))}); // does not yield
    code.let(Expr::variable(d), pass);
    code.end();
    // 30 frames cover the 3-frame wait plus roughly 7 frames for 100 ms.
    run(30);
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->integer(b) - engine->integer(a), 3);
    // The thread resumes in the first pass at or after the wake time; a frame lasts 16 or 17 ms.
    EXPECT_GE(engine->integer(t1) - engine->integer(t0), 100);
    EXPECT_LT(engine->integer(t1) - engine->integer(t0), 100 + 17);
    // c equals d: the zero WAIT returns within the same pass.
    EXPECT_EQ(engine->integer(d), engine->integer(c));
}

TEST_F(ControlFlow, EndStopsTheThreadAndKeepsTheRestartFlag) {
    int after = builder.global(1);
    // OPTION slot n sets option_switches[n - 1], so LAYER gets 0 and WAIT gets 7.
    code.op("OPTION", {arg(2, Expr::integer(0)), arg(103, Expr::integer(7))}); // LAYER, WAIT
    // END stops the thread, and its argument 1 becomes restart_at_exit.
    code.op("END", {arg(0, Expr::integer(1))});
    code.let(Expr::variable(after), Expr::integer(1));
    code.end();
    run(3);
    // after stays 0, and the engine quits without any report.
    EXPECT_EQ(engine->integer(after), 0);
    EXPECT_TRUE(engine->quit());
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(e().shell.restart_at_exit, 1);
    EXPECT_EQ(e().script.option_switches[1], 0);
    EXPECT_EQ(e().script.option_switches[102], 7);
    EXPECT_EQ(e().script.option_switches[3], 1);
}

TEST_F(ControlFlow, LabelGetTestsExistence) {
    int yes = builder.global(1), no = builder.global(1), real = builder.global(2),
        text = builder.global(3);
    code.label("HERE");
    // With slot 2 set, LABELGET stores 1 when the label exists and 0 when it does not.
    auto label_get = [&](const char* name, int variable) {
        code.op("LABELGET", {arg(0, Expr::text(name), 3), arg(1, Expr::variable(variable)), arg(2, Expr::integer(1))});
    };
    label_get("HERE", yes);
    label_get("THERE", no);
    label_get("HERE", real);
    // Adding 5 shows that 0 was stored for the missing label and that execution continued without
    // a report.
    code.let(Expr::variable(no), Expr::integer(5), 1); // it went on: 0 + 5
    // Only the text destination is reported: 101140 is the last report of the run.
    label_get("HERE", text);
    code.end();
    run();
    EXPECT_EQ(engine->integer(yes), 1);
    EXPECT_EQ(engine->integer(no), 5);
    // A real destination receives 1.0.
    EXPECT_DOUBLE_EQ(engine->real(real), 1.0);
    EXPECT_EQ(engine->last_report(), 101140);
}

// RETURN at call depth 0 in a whole run: the game tests/games/return_without_call.

} // namespace
} // namespace qelmar::test
