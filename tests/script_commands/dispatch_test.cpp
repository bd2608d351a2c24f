// The parameter fetch and its range classes, the script pass, reports with positions.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "common/sjis.h"
#include "script/dispatch.h"
#include "script/loader.h"
#include "script/parameters.h"
#include "support/test_engine.h"

namespace qelmar::test {
namespace {

TEST(RangeClasses, AcceptAndRefuseAsTheTableSays) {
    struct Case {
        int range_class;
        int64_t value;
        int report; // 0: accepted
    } cases[] = {
        {0, -5, 0},           {1, 0, 0},             {1, -1, 101010},       {2, 0, 101010},
        {3, 1, 0},            {3, 2, 101000},        {3, -1, 101000},       {6, 0, 101000},
        {12, 256, 0},         {12, 257, 101000},     {13, 0, 101000},       {17, 127, 101000},
        {17, 128, 0},         {22, 8192, 0},         {23, 8193, 101000},    {24, -1, 0},
        {24, 0xFFFFFF, 0},    {24, 0x1000000, 101020}, {25, 0xFFFFFF, 0},   {25, -1, 101030},
        {26, 639, 0},         {26, 640, 101000},     {27, 479, 0},          {27, 480, 101000},
        {28, 3, 0},           {28, 4, 101210},       {28, -1, 101220},      {2, INT64_MAX, 0},
        // low 32 bits decide classes 3 to 23: 2^32 + 1 passes 0 to 1
        {3, (int64_t(1) << 32) + 1, 0},
    };
    for (const auto& c : cases) {
        int64_t minimum = 0, maximum = 0;
        EXPECT_EQ(script::check_range_class(uint8_t(c.range_class), c.value, 640, 480, minimum, maximum),
                  c.report)
            << "class " << c.range_class << " value " << c.value;
    }
}

TEST(ParameterFetch, OperatorsApplyInTheirForms) {
    using script::apply_operator;
    using script::apply_operator_min;
    using script::apply_operator_min_max;
    EXPECT_EQ(apply_operator(0, 10, 3), 3);
    EXPECT_EQ(apply_operator(4, 10, 0), 10); // divide by 0 keeps the value
    EXPECT_EQ(apply_operator(4, -7, 2), -3);
    EXPECT_EQ(apply_operator_min(2, 3, 5, 1), 1);
    EXPECT_EQ(apply_operator_min(1, 3, -5, 1), -2); // adding is not clamped in the minimum form
    EXPECT_EQ(apply_operator_min(0, 3, -5, 1), -5); // a set value never is
    EXPECT_EQ(apply_operator_min_max(1, 250, 10, 0, 256), 256);
    EXPECT_EQ(apply_operator_min_max(2, 250, -10, 0, 256), 260); // subtract clamps at the bottom only
    EXPECT_EQ(apply_operator_min_max(3, 100, 3, 0, 256), 256);
    EXPECT_EQ(apply_operator_min_max(4, 100, -1, 0, 256), 0);
}

// Threads added to the tree by hand: each appends its name to a text when it runs.
TEST(ScriptPass, RunsChildrenFromTheLastAndSkipsStoppedThreads) {
    GameBuilder b;
    int log = b.global(3);
    auto appender = [&](const char* name, uint16_t script) {
        b.let(Expr::variable(log), Expr::text(name), 1, 3, script);
    };
    // SYSTEM's script is empty: it rests at once.
    for (uint16_t s = 1; s <= 4; ++s) appender(std::string(1, char('A' + s - 1)).c_str(), s);
    TestEngine engine(b.game);
    ASSERT_EQ(engine.start(), 0);
    Engine& e = engine.engine();
    auto add_thread = [&](const char* name, int64_t order, uint16_t script) {
        ObjectNode& node = e.script.threads.add_child(e.script.threads.root(), name, false, order);
        auto record = std::make_unique<script::ThreadRecord>();
        EXPECT_TRUE(script::enter_script(e.script, *record, script));
        auto* t = record.get();
        node.payload = std::move(record);
        return t;
    };
    add_thread("a", 50, 1);
    add_thread("b", 200, 2);
    add_thread("c", 200, 3); // same order as b but newer: runs before b
    auto* d = add_thread("d", 10, 4);
    d->run_b = 0;
    engine.run(1);
    EXPECT_EQ(engine.text(log), "CBA");
    d->run_b = 1;
    d->frame_wait = 2; // skips the next pass, runs in the one after
    engine.run(1);
    EXPECT_EQ(engine.text(log), "CBA");
    engine.run(1);
    EXPECT_EQ(engine.text(log), "CBAD");
}

TEST(ScriptPass, WakeTimeAndPausedWait) {
    GameBuilder b;
    int count = b.global(1);
    b.let(Expr::variable(count), Expr::integer(1), 1);
    TestEngine engine(b.game);
    ASSERT_EQ(engine.start(), 0);
    Engine& e = engine.engine();
    auto* system = &engine.system_thread();
    system->wake_time = 40; // the virtual clock reads 0, 16, 33, 49 at the first steps
    engine.run(3);
    EXPECT_EQ(engine.integer(count), 0);
    engine.run(1);
    EXPECT_EQ(engine.integer(count), 1);

    // While paused, an instruction waits in the paused-wait handler; events end the pause.
    system->instruction_pointer = 0;
    e.run.paused = true;
    e.pump_events = [](Engine& engine) { engine.run.paused = false; };
    engine.run(1);
    EXPECT_EQ(engine.integer(count), 2);
}

TEST(Loader, ScrambleKeyMustMatch) {
    GameBuilder b;
    int v = b.global(1);
    b.let(Expr::variable(v), Expr::integer(7));
    b.game.key = "another key";
    TestEngine right(b.game);
    ASSERT_EQ(right.start(), 0);
    right.run(1);
    EXPECT_EQ(right.integer(v), 7);
    // The same files read with the default key.
    TestEngine wrong(format::encode_game(b.game), "qmbin");
    wrong.engine().reporter.set_printing(false);
    if (wrong.start() == 0) wrong.run(1);
    EXPECT_TRUE(wrong.quit()); // the unscrambled sections make no sense: reported
    EXPECT_EQ(wrong.integer(v), 0);
}

TEST(Loader, ConstantLabelsAreResolvedAtLoad) {
    GameBuilder b;
    b.add(kGoto, {arg(0, Expr::text("THERE"), 3)});
    b.add(kGosub, {arg(0, Expr::text("THERE"), 3)});
    b.add(kGoto, {arg(0, Expr::variable(Sys::ThreadFolder), 3)}); // not a constant
    b.add(kGosub, {arg(0, Expr::text("NOWHERE"), 3)});
    b.label("THERE", 2);
    b.label("A", 1);
    TestEngine engine(b.game);
    ASSERT_EQ(engine.start(), 0);
    Engine& e = engine.engine();
    int there = script::find_label(e.script, "THERE");
    ASSERT_GE(there, 0);
    const script::LoadedScript& s = *e.script.scripts[0];
    EXPECT_EQ(s.argument(0, 0).length(), 0x10000000u + uint32_t(there));
    EXPECT_EQ(s.argument(1, 0).expression_type() | s.argument(1, 0).assignment() << 8, there);
    EXPECT_LT(s.argument(2, 0).length(), 0x10000000u);
    EXPECT_EQ(s.argument(3, 0).expression_type(), 0);
    EXPECT_EQ(s.argument(3, 0).assignment(), 0);
}

} // namespace
} // namespace qelmar::test
