// Expression evaluation: operations, modes, conversions, variables and their errors.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "script/evaluator.h"
#include "support/script_core.h"

namespace qelmar::test {
namespace {

// Fixture that declares three globals, loads a core and evaluates encoded expressions against its
// runtime in integer, real or text mode.
class Evaluator : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 2 by 3 integer array that the row-major test fills by flat index.
        array = builder.global(1, {2, 3});
        // A real scalar starting at 2.5, which is read back both as a real and truncated to an
        // integer.
        real_var = builder.global(2, {}, 0, 2.5);
        // A two-element text array whose elements both start as "x", so element 1 reads "x"
        // without any write.
        text_var = builder.global(3, {2}, 0, 0, Expr::text("x"));
        builder.end();
        // Only these two reports carry message texts; their codes are the ones
        // ReportsStopTheEvaluation expects for a bad number and for a type mismatch.
        builder.game.error_texts = {{108210, "bad number"}, {160010, "type mismatch"}};
        core = std::make_unique<ScriptCore>(builder.game);
        // Every test depends on a loaded core, so a nonzero load result ends the test here.
        ASSERT_EQ(core->load(), 0);
    }
    script::Runtime& rt() { return core->rt; }
    bool quit() const { return core->run.quit != 0; }
    int last_report() const { return core->reporter.last_code(); }
    int64_t integer(const Expr& x) { return script::eval_integer(rt(), x.bytes()); }
    double real(const Expr& x) { return script::eval_real(rt(), x.bytes()); }
    // The engine's text is Shift JIS, so it is converted to UTF-8 before tests compare it with
    // literals. real_arithmetic decides how numbers met on the way are computed, as the "1.500000"
    // check shows.
    std::string text(const Expr& x, bool real_arithmetic = false) {
        std::string out;
        script::eval_text(rt(), x.bytes(), out, real_arithmetic);
        return sjis_to_utf8(out);
    }
    // Both operands are pushed and the operator byte follows them, so binary(7, 2, '/') encodes 7
    // 2 /.
    static Expr binary(Expr a, Expr b, char op) { return a.then(b).op(op); }

    GameBuilder builder;
    std::unique_ptr<ScriptCore> core;
    int array = 0, real_var = 0, text_var = 0;
};

// Division and remainder by zero give 0 instead of trapping. -7 / 2 and -7 % 2 give -3 and -1, and
// INT64_MIN / -1 yields INT64_MIN. '&' and '|' give 0 or 1, while 'A', 'O' and '^' work on bits:
// 12 and 10 give 8, 14 and 6.
TEST_F(Evaluator, IntegerArithmeticTruncatesTowardZero) {
    struct Case {
        int64_t a, b;
        char op;
        int64_t expected;
    } cases[] = {
        {7, 0, '/', 0},   {7, 0, '%', 0},    {-7, 2, '/', -3}, {-7, 2, '%', -1},
        {7, 3, '-', 4},   {6, 7, '*', 42},   {5, 3, '>', 1},   {5, 5, 'Z', 1},
        {5, 6, 'S', 1},   {5, 6, '<', 1},    {5, 5, '!', 0},   {5, 5, '=', 1},
        {2, 0, '&', 0},   {2, 0, '|', 1},    {12, 10, 'A', 8}, {12, 10, 'O', 14},
        {12, 10, '^', 6}, {INT64_MIN, -1, '/', INT64_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(integer(binary(Expr::integer(c.a), Expr::integer(c.b), c.op)), c.expected)
            << c.a << c.op << c.b;
    // 'R' negates its single operand.
    EXPECT_EQ(integer(Expr::integer(5).op('R')), -5);
    // A real converted to an integer drops its fraction toward zero: 2.9 gives 2 and -2.9 gives
    // -2.
    EXPECT_EQ(integer(Expr::real(2.9)), 2);
    EXPECT_EQ(integer(Expr::real(-2.9)), -2);
    EXPECT_EQ(integer(Expr::integer(1).op(',')), 1);
}

TEST_F(Evaluator, RealArithmetic) {
    // In real mode 7 / 2 is 3.5, and division by zero still gives 0 rather than an infinity.
    EXPECT_DOUBLE_EQ(real(binary(Expr::integer(7), Expr::integer(2), '/')), 3.5);
    EXPECT_DOUBLE_EQ(real(binary(Expr::real(7.5), Expr::integer(0), '/')), 0.0);
    // Integer-only operations drop the right operand in real arithmetic.
    EXPECT_DOUBLE_EQ(real(binary(Expr::integer(7), Expr::integer(2), '%')), 7.0);
    EXPECT_DOUBLE_EQ(real(binary(Expr::integer(6), Expr::integer(3), 'A')), 6.0);
    // Comparisons still yield 1 or 0, here as a real.
    EXPECT_DOUBLE_EQ(real(binary(Expr::real(1.5), Expr::real(1.5), '=')), 1.0);
    // Integer from real truncates the real result; real from integer converts the integer one.
    EXPECT_EQ(script::eval_integer_from_real(rt(), binary(Expr::integer(7), Expr::integer(2), '/').bytes()), 3);
    EXPECT_DOUBLE_EQ(script::eval_real_from_integer(rt(), binary(Expr::integer(7), Expr::integer(2), '/').bytes()), 3.0);
}

TEST_F(Evaluator, TextsJoinCompareAndConvert) {
    EXPECT_EQ(text(binary(Expr::text("ab"), Expr::text("cd"), '+')), "abcd");
    EXPECT_EQ(integer(binary(Expr::text("ab"), Expr::text("ab"), '=')), 1);
    EXPECT_EQ(integer(binary(Expr::text("ab"), Expr::text("ac"), '!')), 1);
    EXPECT_EQ(text(Expr::text("a\nb\\q")), "a\nb\\q"); // the writer escapes; the engine unescapes
    EXPECT_EQ(text(Expr().raw('M', {'"', 'a', '\\', 'q', '\\', 't', '"'})), "aq\t");
    EXPECT_EQ(text(Expr::integer(42).op('s')), "42");
    EXPECT_EQ(text(Expr::real(1.5).op('s'), true), "1.500000");
    EXPECT_EQ(text(Expr::integer(42)), ""); // a number on top gives no text
    EXPECT_EQ(text(Expr::text("\x95\x5C")), "表"); // the trail byte 0x5C is not an escape

    struct Case {
        const char* input;
        int64_t as_integer;
        double as_real;
    } numbers[] = {{"0x1F", 31, 31}, {"1.5", 1, 1.5}, {"-12", -12, -12}, {"", 0, 0}};
    // "0x1F" reads as hexadecimal 31, and "1.5" truncates to 1 as an integer. The empty text gives
    // 0 without any report.
    for (const auto& c : numbers) {
        EXPECT_EQ(integer(Expr::text(c.input).op('i')), c.as_integer) << c.input;
        EXPECT_DOUBLE_EQ(real(Expr::text(c.input).op('i')), c.as_real) << c.input;
    }
    // None of the conversions above stopped the engine.
    EXPECT_FALSE(quit());
    // A bad hexadecimal text fails without a report.
    EXPECT_EQ(integer(Expr::text("0xZZ").op('i')), -1);
    EXPECT_FALSE(quit());
}

TEST_F(Evaluator, JoinedTextOf4096BytesKeepsTheLeftText) {
    // 4000 + 96 = 4096 bytes do not fit, so the join keeps only the left text. With 95 bytes, the
    // 4095-byte result fits in full.
    std::string left(4000, 'a'), right(96, 'b');
    EXPECT_EQ(text(binary(Expr::text(left), Expr::text(right), '+')).size(), 4000u);
    EXPECT_EQ(text(binary(Expr::text(left), Expr::text(right.substr(1)), '+')).size(), 4095u);
}

// Each case fails on its own: the evaluator returns -1, sets quit and leaves the case's report as
// the last one.
TEST_F(Evaluator, ReportsStopTheEvaluation) {
    struct Case {
        Expr code;
        int report;
    } cases[] = {
        {Expr::text("12a").op('i'), 108210},
        {binary(Expr::text("ab"), Expr::integer(1), '+'), 160010},
        {Expr().raw('?', {}), 900030},
        {Expr::variable(5000), 108010},
        {Expr::element(1000, {2, 0}), 107010},
        {Expr::element(1000, {1}), 107020},
        {Expr::element(1000, {1, 1, 0}), 107010}, // a third dimension of size 0
        {Expr::element(1001, {0}), 107010},       // a single value has no dimension
        {Expr().open_index(1000).push_text("1").push(1).close_index(), 160010},
        {Expr().raw('B', {}), 900030}, // operand too short
    };
    for (auto& c : cases) {
        // A fresh core per case, because a report sets quit and would carry over into the next
        // case.
        ScriptCore fresh(builder.game);
        ASSERT_EQ(fresh.load(), 0);
        EXPECT_EQ(script::eval_integer(fresh.rt, c.code.bytes()), -1);
        EXPECT_TRUE(fresh.run.quit);
        EXPECT_EQ(fresh.reporter.last_code(), c.report);
    }
}

// 1024 pushed values fit; a 1025th makes the evaluation fail with -1 and report 900030.
TEST_F(Evaluator, StackAndTextSlotsAreBounded) {
    Expr deep;
    for (int i = 0; i < 1024; ++i) deep.push(1);
    EXPECT_EQ(integer(deep), 1);
    EXPECT_FALSE(quit());
    deep.push(1);
    EXPECT_EQ(integer(deep), -1);
    EXPECT_EQ(last_report(), 900030);

    // A fresh core is needed because the overflow above set quit.
    ScriptCore fresh(builder.game);
    ASSERT_EQ(fresh.load(), 0);
    Expr texts;
    for (int i = 0; i < 1023; ++i) texts.push_text("t");
    // 1023 texts fit. With a text rather than a number on top, the integer result is 0.
    EXPECT_EQ(script::eval_integer(fresh.rt, texts.bytes()), 0);
    EXPECT_FALSE(fresh.run.quit);
    // The 1024th text is one too many and reports 900030.
    texts.push_text("t");
    script::eval_integer(fresh.rt, texts.bytes());
    EXPECT_EQ(fresh.reporter.last_code(), 900030);
}

TEST_F(Evaluator, ArrayElementsAreRowMajor) {
    auto& vars = rt().variables;
    // Flat index k holds 10 * k, so element {r, c} reads 10 * (3 * r + c).
    for (int k = 0; k < 6; ++k) vars.write_integer(array, k, 10 * k);
    EXPECT_EQ(integer(Expr::element(array, {1, 2})), 50); // 1 * 3 + 2
    // {0, 1} and {1, 0} are flat indexes 1 and 3: 10 + 30 = 40.
    EXPECT_EQ(integer(Expr::element(array, {0, 1}).then(Expr::element(array, {1, 0})).op('+')), 40);
    // Indexes are computed with integers even in real arithmetic.
    Expr real_index;
    // The real index 1.9 is truncated to 1, which selects flat index 3 and so the value 30.
    real_index.open_index(array).push_real(1.9).push(0).close_index();
    EXPECT_DOUBLE_EQ(real(real_index), 30.0);
    EXPECT_DOUBLE_EQ(real(Expr::variable(real_var)), 2.5);
    // The 2.5 stored in the real variable reads as 2 in integer mode.
    EXPECT_EQ(integer(Expr::variable(real_var)), 2);
    EXPECT_EQ(text(Expr::element(text_var, {1})), "x");
}

TEST_F(Evaluator, SystemVariablesNobodyAnswersReadAsZero) {
    // The core alone binds no system variables: every type reads its empty value.
    EXPECT_DOUBLE_EQ(real(Expr::variable(10)), 0.0);
    EXPECT_EQ(integer(Expr::variable(108)), 0);
    EXPECT_EQ(text(Expr::variable(128)), "");
    EXPECT_FALSE(quit());
}

} // namespace
} // namespace qelmar::test
