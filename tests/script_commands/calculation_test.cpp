// MATH, ZOOMCALC and SCRIPTINFO.
#include <gtest/gtest.h>

#include <cstdint>

#include "script_code.h"

namespace qelmar::test {
namespace {

using Calculation = ScriptTest;

// Puts integer 1 into a slot; MATH picks its function by which selector slots are set.
Argument selector(int slot) { return arg(uint8_t(slot), Expr::integer(1)); }
// x_arg fills slot 1 and y_arg slot 2. Their type byte defaults to 1, and passing 2 changes how
// tan evaluates its operand.
Argument x_arg(Expr x, uint8_t type = 1) { return arg(1, std::move(x), type); }
Argument y_arg(Expr y, uint8_t type = 1) { return arg(2, std::move(y), type); }

TEST_F(Calculation, MathFunctionsAndTheirSelectorOrder) {
    struct Case {
        const char* name;
        std::vector<Argument> arguments;
        double expected;
    };
    // The same expression gives different operands depending on how it is evaluated, which is what
    // lets the cases tell the modes apart.
    Expr half_of_7 = binary(Expr::integer(7), Expr::integer(2), '/'); // 3.5 with reals, 3 with integers
    // sin and cos evaluate their operand with reals whatever the type byte says, giving sin 3.5.
    // tan follows the type byte: tan 3 for type 1 and tan 3.5 for type 2. atan2 takes slot 1 as
    // its first argument: (1, -1) gives about 2.356 and (4, 3) about 0.927. The last three cases
    // show which selector wins when two are set: sin over cos, tan over asin, atan2 over sqrt.
    std::vector<Case> cases = {
        {"sin 1", {selector(4), x_arg(Expr::integer(1))}, 0.8414709848078965},
        {"sin evaluates with reals", {selector(4), x_arg(half_of_7)}, -0.35078322768961984},
        {"cos evaluates with reals", {selector(7), x_arg(half_of_7)}, -0.9364566872907963},
        {"tan by the type", {selector(10), x_arg(half_of_7)}, -0.1425465430742778},
        {"tan of a real", {selector(10), x_arg(half_of_7, 2)}, 0.3745856401585947},
        {"asin", {selector(5), x_arg(Expr::integer(1))}, 1.5707963267948966},
        {"acos", {selector(8), x_arg(Expr::integer(0))}, 1.5707963267948966},
        {"sinh", {selector(6), x_arg(Expr::integer(1))}, 1.1752011936438014},
        {"cosh", {selector(9), x_arg(Expr::integer(1))}, 1.5430806348152437},
        {"tanh", {selector(13), x_arg(Expr::integer(1))}, 0.7615941559557649},
        {"atan", {selector(11), x_arg(Expr::integer(1))}, 0.7853981633974483},
        {"atan2", {selector(12), x_arg(Expr::integer(1)), y_arg(Expr::integer(-1))}, 2.356194490192345},
        {"sqrt", {selector(14), x_arg(Expr::integer(2))}, 1.4142135623730951},
        {"abs of a real", {selector(15), x_arg(Expr::real(-2.5), 2)}, 2.5},
        {"exp", {selector(16), x_arg(Expr::integer(1))}, 2.718281828459045},
        {"log", {selector(17), x_arg(Expr::integer(10))}, 2.302585092994046},
        {"log10", {selector(18), x_arg(Expr::integer(1000))}, 3.0},
        {"pow", {selector(19), x_arg(Expr::integer(2)), y_arg(Expr::integer(10))}, 1024.0},
        {"sin before cos", {selector(7), selector(4), x_arg(Expr::integer(0))}, 0.0},
        {"tan before asin", {selector(5), selector(10), x_arg(Expr::integer(1))}, 1.5574077246549023},
        {"atan2 before sqrt", {selector(14), selector(12), x_arg(Expr::integer(4)), y_arg(Expr::integer(3))},
         0.9272952180016122},
    };
    // Real results start at -99, so a case whose MATH wrote nothing fails the 1e-12 check.
    int out = builder.global(2, {uint32_t(cases.size())}, 0, -99);
    int whole = builder.global(1, {3});
    for (size_t k = 0; k < cases.size(); ++k) {
        // Slot 0 is the destination, one element of out per case.
        cases[k].arguments.push_back(arg(0, Expr::element(out, {int64_t(k)})));
        code.op("MATH", cases[k].arguments);
    }
    // An integer destination truncates sin 1, about 0.84, to 0.
    code.op("MATH", {arg(0, Expr::element(whole, {0})), selector(4), x_arg(Expr::integer(1))});
    // Selector 21 turns the text in slot 3 into a 32-bit integer: "123456789" gives 0xCBF43926 and
    // the empty text gives 0.
    code.op("MATH", {arg(0, Expr::element(whole, {1})), selector(21), arg(3, Expr::text("123456789"), 3)});
    code.op("MATH", {arg(0, Expr::element(whole, {2})), selector(21), arg(3, Expr::text(""), 3)});
    code.end();
    run();
    // No MATH call made a report.
    EXPECT_EQ(engine->last_report(), 0);
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_NEAR(engine->real(out, int64_t(k)), cases[k].expected, 1e-12) << cases[k].name;
    EXPECT_EQ(engine->integer(whole, 0), 0); // sin 1 truncated
    EXPECT_EQ(engine->integer(whole, 1), 0xCBF43926);
    EXPECT_EQ(engine->integer(whole, 2), 0);
}

// The generator is seeded with the clock at start-up: 0 under virtual time. MT19937 seeded with 0
// gives 2357136044, 2546248239, 3071714933, 3626093760, 2588848963, 3684848379, 2340255427 first;
// a result is low + r mod (high - low + 1), or low + r when the range covers all 2^64 values.
TEST_F(Calculation, RandomNumbersComeFromTheSeededGenerator) {
    // The cases draw in order, one value each. The {7, 7} case still consumes 2588848963 and gives
    // 7 because its range has one value. That leaves 3684848379 for the full 64-bit range, where
    // it is added to INT64_MIN unchanged.
    struct Case {
        int64_t x, y, expected;
    } cases[] = {
        {1, 6, 3},  // 2357136044 mod 6 = 2
        {1, 6, 4},  // 2546248239 mod 6 = 3
        {1, 6, 6},  // 3071714933 mod 6 = 5
        {5, 1, 1},  // 3626093760 mod 5 = 0: the bounds in either order
        {7, 7, 7},
        {INT64_MIN, INT64_MAX, INT64_MIN + 3684848379},
        {-3, 3, 3}, // 2340255427 mod 7 = 6
    };
    // One integer result per case, filled in the order the MATH calls run.
    int out = builder.global(1, {std::size(cases)});
    for (size_t k = 0; k < std::size(cases); ++k)
        code.op("MATH", {arg(0, Expr::element(out, {int64_t(k)})), selector(20),
                         x_arg(Expr::integer(cases[k].x)), y_arg(Expr::integer(cases[k].y))});
    code.end();
    run();
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(engine->integer(out, int64_t(k)), cases[k].expected) << k;
}

TEST_F(Calculation, ZoomCalc) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int64_t>> ints;   // element of I, value
        std::vector<std::pair<int, int64_t>> reals;  // element of R, value
        bool integer_results;
        std::array<double, 4> expected;              // elements 31 to 34 of R
    } cases[] = {
        {"all zero", {}, {}, false, {0, 0, 0, 0}},
        {"fixed", {{7, 1}}, {{13, 100}, {16, 50}, {18, 40}}, false, {80, 0, 50, 0}},
        // V = W = 2^(100/100); P = 320 + 2 * 9 + 2 + 2 * 2 = 344, S = 240 + 2 * 18 + 4 + 2 * 6 = 292.
        {"camera",
         {{1, 1}, {5, 640}, {6, 480}},
         {{5, 100}, {6, 10}, {7, 20}, {9, 1}, {10, 2}, {13, 5}, {14, 7}, {16, 50}, {17, 100},
          {18, 3}, {19, 1}, {20, 100}, {21, 100}},
         false,
         {347, 292, 100, 200}},
        // As above with I4: W = 2^((100 - 100) / 100) = 1; 340 - 1 + 1.5 and 280 + 3, truncated.
        {"camera with offsets",
         {{1, 1}, {4, 1}, {5, 640}, {6, 480}},
         {{5, 100}, {6, 10}, {7, 20}, {9, 1}, {10, 2}, {13, 5}, {14, 7}, {16, 50}, {17, 100},
          {18, 3}, {19, 1}, {20, 100}, {21, 100}, {22, 1}, {23, 2}, {24, 100}, {25, 4}, {26, 5}},
         true,
         {340, 283, 50, 100}},
    };
    // Each case gets a new game, so no values from a previous case reach ZOOMCALC.
    for (const Case& c : cases) {
        ScriptGame g;
        int ints = g.builder.global(1, {8});
        // With integer_results, R is an integer array and the results are truncated: 340.5 is
        // stored as 340.
        int reals = g.builder.global(c.integer_results ? 1 : 2, {35});
        for (auto [k, v] : c.ints) g.code.let(Expr::element(ints, {k}), Expr::integer(v));
        // R elements are set from integer expressions even when R is a real array.
        for (auto [k, v] : c.reals) g.code.let(Expr::element(reals, {k}), Expr::integer(v));
        // ZOOMCALC writes its four results into R elements 31 to 34, which is why R has 35
        // elements.
        g.code.op("ZOOMCALC", {arg(0, Expr::variable(ints)), arg(1, Expr::variable(reals))});
        g.code.end();
        TestEngine& run = g.run();
        EXPECT_EQ(run.last_report(), 0) << c.name;
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(run.real(reals, 31 + k), c.expected[size_t(k)]) << c.name << k;
    }
}

TEST_F(Calculation, ScriptInfo) {
    // none and host start at 5 and empty starts at "x", so reading 0 or "" afterwards shows that
    // SCRIPTINFO wrote them.
    int count = builder.global(1), value = builder.global(1), none = builder.global(1, {}, 5),
        host = builder.global(1, {}, 5), path = builder.global(3), empty = builder.global(3, {}, 0, 0, Expr::text("x"));
    // Two empty scripts besides the main code, so the count query reads 3.
    ScriptCode(builder, 1).end();
    ScriptCode(builder, 2).end();
    // Script 1's value, which the selector 2 query returns as 41.
    builder.script(1).value = 41;
    // Appends slot 5, the result variable, to each query's arguments.
    auto info = [&](int result, std::vector<Argument> arguments) {
        arguments.push_back(arg(5, Expr::variable(result)));
        code.op("SCRIPTINFO", arguments);
    };
    info(count, {selector(1), selector(2)});
    info(value, {selector(2), arg(4, Expr::integer(2))});
    info(path, {selector(0), arg(4, Expr::integer(3))});
    info(empty, {selector(0), arg(4, Expr::integer(0))});
    info(host, {selector(3)});
    // With no selector the result is still written: none goes from 5 to 0.
    info(none, {});
    code.end();
    run();
    EXPECT_EQ(engine->last_report(), 0);
    EXPECT_EQ(engine->integer(count), 3);
    EXPECT_EQ(engine->integer(value), 41);
    EXPECT_EQ(engine->text(path), "script2.qms");
    EXPECT_EQ(engine->text(empty), "");
    EXPECT_EQ(engine->integer(host), 0);
    EXPECT_EQ(engine->integer(none), 0);
}

} // namespace
} // namespace qelmar::test
