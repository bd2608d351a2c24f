// The variable commands: declarations, assignment with its operators, VAROP and VARINFO.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "common/sjis.h"
#include "support/test_engine.h"

namespace qelmar::test {
namespace {

// Runs a one-script game to its end and keeps the engine for inspection.
struct GameRun {
    // Owned by the run and kept after it, so assertions can read the engine's state once the
    // script has ended.
    std::unique_ptr<TestEngine> engine;
    // Gives report 101100 a message text with one integer placeholder before the engine is built
    // from b.game. It then runs `frames` frames, two by default, which these one-script games need
    // to reach their end.
    explicit GameRun(GameBuilder& b, int frames = 2) {
        b.game.error_texts = {{101100, "limit %d"}};
        engine = std::make_unique<TestEngine>(b.game);
        // A failed start still runs the frames, but the test is marked failed here.
        EXPECT_EQ(engine->start(), 0);
        engine->run(frames);
    }
    // Forwards to the TestEngine, so tests write run->integer(...) rather than
    // run.engine->integer(...).
    TestEngine* operator->() { return engine.get(); }
};

// The declaration commands read the declared name from argument slot 0.
Argument name(Expr x) { return arg(0, std::move(x)); }
// The value goes in slot 1. Its type defaults to 1 (integer); the tests pass 2 with a real and 3
// with a text.
Argument value(Expr x, uint8_t type = 1) { return arg(1, std::move(x), type); }

// Each step works on its own element of `i`, and every element starts at 20, so each expected
// value is operator `op` applied to 20 and v alone. Division truncates (20 / 3 = 6, 20 % 6 = 2).
// Divide and remainder by 0 leave 20 unchanged, and neither quits the game.
TEST(Let, OperatorsOnElements) {
    GameBuilder b;
    int i = b.global(1, {10}, 20);
    int r = b.global(2, {}, 0, 7.5);
    struct Step {
        int element;
        uint8_t op;
        int64_t v;
        int64_t expected;
    } steps[] = {
        {0, 1, 5, 25}, {1, 2, 5, 15}, {2, 3, 3, 60}, {3, 4, 0, 20}, {4, 4, 3, 6},
        {5, 5, 6, 2},  {6, 5, 0, 20}, {7, 6, 4, 4},  {8, 7, 2, 22}, {9, 8, 1, 21},
    };
    // Assignments with the same operators on the integer elements, one per step.
    for (const auto& s : steps) b.let(Expr::element(i, {s.element}), Expr::integer(s.v), s.op);
    // The real variable starts at 7.5, and the operators apply to reals as well: 7.5 × 2 = 15.
    b.let(Expr::variable(r), Expr::integer(2), 3, 1);
    b.let(Expr::variable(r), Expr::integer(0), 4, 1);   // divide by 0: unchanged
    b.let(Expr::variable(r), Expr::integer(4), 5, 1);   // 15 % 4 = 3, as a real
    GameRun run(b);
    // On failure the element index is printed, so you can see which operator went wrong.
    for (const auto& s : steps) EXPECT_EQ(run->integer(i, s.element), s.expected) << s.element;
    EXPECT_DOUBLE_EQ(run->real(r), 3.0);
    EXPECT_FALSE(run->quit());
}

// Covers appending to a text, assignment to a whole variable (every element) and two ways to name
// a writable system variable: by raw number and by its Sys name.
TEST(Let, TextsAndWholeVariables) {
    GameBuilder b;
    int s = b.global(3, {}, 0, 0, Expr::text("ab"));
    // Three integer elements with no initial value. The whole-variable assignment below must reach
    // all of them.
    int all = b.global(1, {3});
    int texts = b.global(3, {2});
    b.let(Expr::variable(s), Expr::text("cd"), 1, 3); // append
    // Expr().ref(id) names the variable without an index, so the assignment covers every element.
    b.let(Expr().ref(all), Expr::integer(9));         // every element
    b.let(Expr().ref(texts), Expr::text("t"), 0, 3);
    b.let(Expr().ref(128), Expr::text("W0/menu"), 0, 3); // a writable system variable
    b.let(Expr::variable(Sys::LayerFolder), Expr::text("W0/menu"), 0, 3);
    GameRun run(b);
    EXPECT_EQ(run->text(s), "abcd");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(run->integer(all, k), 9);
    EXPECT_EQ(run->text(texts, 1), "t");
    // The layer folder is checked through engine state, since a system variable has no slot in
    // script.variables.
    EXPECT_EQ(run->engine().layers.folder, "W0/menu");
    EXPECT_FALSE(run->quit());
}

// Each case builds a fresh game, because the first report quits the game and would hide the
// others. Operator 2 on a text variable gives 101140. Plain assignment into system variable 108 or
// 10 gives 101150.
TEST(Let, WrongTypesAndReadOnlySystemVariablesAreReported) {
    struct Case {
        uint8_t op;
        int system_target; // 0: the string variable
        int report;
    } cases[] = {{2, 0, 101140}, {0, 108, 101150}, {0, 10, 101150}};
    for (const auto& c : cases) {
        GameBuilder b;
        int s = b.global(3);
        // system_target 0 selects the string variable `s`.
        b.let(Expr::variable(c.system_target ? c.system_target : s), Expr::text("x"), c.op, 3);
        GameRun run(b);
        EXPECT_TRUE(run->quit());
        EXPECT_EQ(run->last_report(), c.report);
    }
}

// A declaration takes its dimensions from the index written on the name. Element(a, {2, 3})
// declares 2 × 3 = 6 elements, and the value fills all of them, so the last one (5) holds 4.
TEST(Declarations, DimensionsAndLimits) {
    GameBuilder b;
    int a = b.global(1), r = b.global(2), s = b.global(3);
    b.add(kInt, {name(Expr::element(a, {2, 3})), value(Expr::integer(4))});
    b.add(kReal, {name(Expr::variable(r)), value(Expr::real(1.25), 2)});
    b.add(kStr, {name(Expr::element(s, {2})), value(Expr::text("z"), 3)});
    GameRun run(b);
    const auto& v = run->engine().script.variables.at(a);
    EXPECT_EQ(v.dimension_count, 2);
    EXPECT_EQ(v.element_count, 6);
    EXPECT_EQ(run->integer(a, 5), 4);
    EXPECT_DOUBLE_EQ(run->real(r), 1.25);
    // The text declaration with index {2} gives two elements, and element 1 holds "z".
    EXPECT_EQ(run->text(s, 1), "z");

    struct Limit {
        std::vector<int64_t> dims;
        int report;
    } limits[] = {{{0}, 101110}, {{2000, 2001}, 101100}, {{-2, -2}, 101110}, {{2000, 2000}, 0}};
    for (const auto& l : limits) {
        GameBuilder g;
        int x = g.global(1);
        Expr target;
        // The index is built one dimension at a time, so any number of dimensions from the table
        // fits.
        target.open_index(x);
        for (int64_t d : l.dims) target.push(d);
        target.close_index();
        g.add(kInt, {name(target), value(Expr::integer(0))});
        GameRun limited(g);
        // The game quits exactly when a report is expected. A passing declaration must not quit.
        EXPECT_EQ(limited->quit(), l.report != 0);
        if (l.report) {
            EXPECT_EQ(limited->last_report(), l.report);
        }
    }
}

// Slot 13 resizes. With the extra flag on the argument, its value is added (5 + 3 = 8, with the
// new elements 0). Without the flag, it is the new length (3). Slot 14 inserts a 0 at index 1 and
// keeps the length, so the last value drops out. Slot 15 deletes index 0 and shifts the rest down,
// with a 0 at the end.
TEST(Varop, ArraysGrowShrinkInsertAndDelete) {
    GameBuilder b;
    int grow = b.global(1, {5}), shrink = b.global(1, {5}), ins = b.global(1, {3}),
        del = b.global(1, {3});
    // Fills each array with 1, 2, 3, ... so that moved elements can be recognised.
    for (int v : {grow, shrink, ins, del})
        for (int k = 0; k < (v == ins || v == del ? 3 : 5); ++k)
            b.let(Expr::element(v, {k}), Expr::integer(k + 1));
    b.add(kVarop, {arg(0, Expr::variable(grow)), arg(13, Expr::integer(3), 1, 1)}); // 5 + 3
    b.add(kVarop, {arg(0, Expr::variable(shrink)), arg(13, Expr::integer(3))});
    b.add(kVarop, {arg(0, Expr::variable(ins)), arg(14, Expr::integer(1))});
    b.add(kVarop, {arg(0, Expr::variable(del)), arg(15, Expr::integer(0))});
    GameRun run(b);
    // Reads element_count after the run, so the assertions see the length each VAROP left.
    auto values = [&](int v) {
        std::vector<int64_t> out;
        const auto& var = run->engine().script.variables.at(v);
        for (int64_t k = 0; k < var.element_count; ++k) out.push_back(run->integer(v, k));
        return out;
    };
    EXPECT_EQ(values(grow), (std::vector<int64_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(values(shrink), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(values(ins), (std::vector<int64_t>{1, 0, 2}));
    EXPECT_EQ(values(del), (std::vector<int64_t>{2, 3, 0}));
}

TEST(Varop, TextOperations) {
    const std::string hyou = "\x95\x5C"; // a double-byte character whose trail byte is "\"
    GameBuilder b;
    int src = b.global(3, {}, 0, 0, Expr::text(hyou + "abc"));
    int dst = b.global(3, {8});
    int number = b.global(1), real = b.global(2);
    int hex = b.global(3, {}, 0, 0, Expr::text("0x1F"));
    int dec = b.global(3, {}, 0, 0, Expr::text("2.5"));
    // Puts the source in slot 0 and the destination element in slot 1. The operation is chosen by
    // `slot` with value v, and any extra arguments (start, count) are added after it.
    auto op = [&](int slot, int64_t v, int element, std::vector<Argument> more = {}) {
        std::vector<Argument> args = {arg(0, Expr::variable(src)), arg(1, Expr::element(dst, {element})),
                                      arg(uint8_t(slot), Expr::integer(v))};
        args.insert(args.end(), more.begin(), more.end());
        b.add(kVarop, args);
    };
    // Slots 4 and 5 are a 1-based start and a count. The double-byte first character counts as one
    // character here.
    op(3, 1, 0, {arg(4, Expr::integer(2)), arg(5, Expr::integer(2))}); // characters 2-3: "ab"
    // In bytes, the first character takes positions 1 and 2. So bytes 2-3 begin at its trail byte,
    // and that byte is then compared on its own.
    op(2, 1, 1, {arg(4, Expr::integer(2)), arg(5, Expr::integer(2))}); // bytes 2-3: 0x5C "a"
    op(7, 1, 2);                                                        // upper case
    // The trail byte of the first character equals "\", so these operations must step over whole
    // characters. A byte-wise walk would change that trail byte.
    op(11, 1, 3);                                                       // full width
    // Slot 6 converts between types. The text "0x1F" becomes the integer 31, "2.5" becomes a real,
    // and the integer 31 becomes the text "31".
    b.add(kVarop, {arg(0, Expr::variable(hex)), arg(1, Expr::variable(number)), arg(6, Expr::integer(1))});
    b.add(kVarop, {arg(0, Expr::variable(dec)), arg(1, Expr::variable(real)), arg(6, Expr::integer(1))});
    b.add(kVarop, {arg(0, Expr::variable(number)), arg(1, Expr::element(dst, {4})), arg(6, Expr::integer(1))});
    // Slot 12 turns the full-width letters of dst[3] back, so dst[5] equals the source.
    b.add(kVarop, {arg(0, Expr::element(dst, {3})), arg(1, Expr::element(dst, {5})), arg(12, Expr::integer(1))});
    GameRun run(b);
    EXPECT_EQ(run->text(dst, 0), "ab");
    // read_text gives the stored bytes. This slice starts in the middle of a character, so it is
    // compared byte for byte.
    EXPECT_EQ(run->engine().script.variables.read_text(dst, 1), "\x5C" "a");
    EXPECT_EQ(run->text(dst, 2), "表ABC");
    EXPECT_EQ(run->text(dst, 3), "表ａｂｃ");
    EXPECT_EQ(run->integer(number), 31);
    EXPECT_DOUBLE_EQ(run->real(real), 2.5);
    EXPECT_EQ(run->text(dst, 4), "31");
    EXPECT_EQ(run->text(dst, 5), "表abc");
    EXPECT_FALSE(run->quit());
}

// Each case runs a fresh game with one VAROP. Integer source and destination are used for the
// conversion and substring cases, and "abc" otherwise. Slot 3 works in characters and slot 2 in
// bytes. Start 9 is past the 3 characters, and count 9 from position 1 runs past the end.
TEST(Varop, ErrorsAreReported) {
    struct Case {
        std::vector<std::pair<int, int64_t>> params; // slot, value
        bool numbers;                                 // source and destination are integers
        int report;
    } cases[] = {
        {{{6, 1}}, true, 108200},                 // conversion between two integers
        {{{3, 1}}, true, 108220},                 // substring of a number
        {{{3, 1}, {4, 9}}, false, 120010},        // start beyond the end
        {{{3, 1}, {4, 1}, {5, 9}}, false, 120020}, // count beyond the end
        {{{2, 1}, {4, 9}}, false, 120110},
        {{{2, 1}, {4, 1}, {5, 9}}, false, 120120},
    };
    for (const auto& c : cases) {
        GameBuilder b;
        int src = c.numbers ? b.global(1) : b.global(3, {}, 0, 0, Expr::text("abc"));
        int dst = c.numbers ? b.global(1) : b.global(3);
        std::vector<Argument> args = {arg(0, Expr::variable(src)), arg(1, Expr::variable(dst))};
        // Every parameter goes in as an integer argument in its own slot.
        for (auto [slot, v] : c.params) args.push_back(arg(uint8_t(slot), Expr::integer(v)));
        b.add(kVarop, args);
        GameRun run(b);
        EXPECT_EQ(run->last_report(), c.report);
    }
}

// VARINFO writes each answer into its own element of `out`. Slot 2 gives type 1, slot 4 gives 2
// dimensions, and slot 6 gives 3 for the second dimension of {4, 3}. Slot 13 counts 2 characters
// in a 3-byte text, and slot 3 answers 2 for that text.
TEST(Varinfo, TypeDimensionsLengthAndSearch) {
    GameBuilder b;
    int a = b.global(1, {4, 3}), list = b.global(1, {5});
    int s = b.global(3, {}, 0, 0, Expr::text("\x82\xA0" "b"));
    int out = b.global(1, {8});
    // The list holds 0, 10, 20, 30, 40.
    for (int k = 0; k < 5; ++k) b.let(Expr::element(list, {k}), Expr::integer(k * 10));
    auto info = [&](int var, int slot, int element, std::vector<Argument> more = {}) {
        std::vector<Argument> args = {arg(0, Expr::variable(var)), arg(1, Expr::element(out, {element})),
                                      arg(uint8_t(slot), Expr::integer(1))};
        args.insert(args.end(), more.begin(), more.end());
        b.add(kVarinfo, args);
    };
    info(a, 2, 0);  // type
    info(a, 4, 1);  // dimensions
    info(a, 6, 2);  // size of dimension 2
    info(s, 13, 3); // characters
    info(s, 3, 4);  // first byte is a lead byte
    // Slot 14 searches for the value in slot 15 and finds 30 at index 3.
    info(list, 14, 5, {arg(15, Expr::integer(30))});
    // With slot 18 set to 4, the search no longer finds index 3 and gives -1.
    info(list, 14, 6, {arg(15, Expr::integer(30)), arg(18, Expr::integer(4))});
    GameRun run(b);
    // Listed in the order of out[0] to out[6].
    std::vector<int64_t> expected = {1, 2, 3, 2, 2, 3, -1};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(run->integer(out, int64_t(k)), expected[k]) << k;
}

} // namespace
} // namespace qelmar::test
