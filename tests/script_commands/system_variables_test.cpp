// The system variables that the script runtime, the display and the shell answer, read through
// the evaluator of an engine in memory.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "engine/engine.h"
#include "script/evaluator.h"
#include "support/test_engine.h"

namespace qelmar::test {
namespace {

class SystemVariables : public ::testing::Test {
  protected:
    void SetUp() override {
        array = builder.global(1, {2, 3});
        real_var = builder.global(2, {}, 0, 2.5);
        text_var = builder.global(3, {2}, 0, 0, Expr::text("x"));
        builder.end();
        engine = std::make_unique<TestEngine>(builder.game);
        ASSERT_EQ(engine->start(), 0);
    }
    Engine& e() { return engine->engine(); }
    int64_t integer(const Expr& x) { return script::eval_integer(e().script, x.bytes()); }
    double real(const Expr& x) { return script::eval_real(e().script, x.bytes()); }
    std::string text(const Expr& x) {
        std::string out;
        script::eval_text(e().script, x.bytes(), out, false);
        return sjis_to_utf8(out);
    }

    GameBuilder builder;
    std::unique_ptr<TestEngine> engine;
    int array = 0, real_var = 0, text_var = 0;
};

TEST_F(SystemVariables, AnsweredByTheirSubsystems) {
    EXPECT_DOUBLE_EQ(real(Expr::variable(Sys::Pi)), 3.141592653589793);
    EXPECT_EQ(integer(Expr::variable(Sys::Constant999)), 999);
    EXPECT_EQ(integer(Expr::variable(Sys::Version)), format::kFormatVersion);
    EXPECT_EQ(integer(Expr::variable(Sys::OsVersion)), 100);
    EXPECT_EQ(text(Expr::element(Sys::Char, {65})), "A");
    EXPECT_EQ(text(Expr::variable(Sys::LayerFolder)), "W0");
    EXPECT_EQ(text(Expr::variable(Sys::SoundFolder)), "S0");
    EXPECT_EQ(integer(Expr::element(Sys::Clock, {0})), 0); // the virtual clock before the first frame
    EXPECT_EQ(integer(Expr::variable(Sys::ThreadCount)), 2);   // the empty-named folder and SYSTEM

    // A reference value (backtick prefix) designates an element for 50, 51, 52 and 70.
    e().script.variables.write_integer(array, 5, 77);
    Expr ref_element = Expr::element(array, {1, 2}, '`');
    EXPECT_EQ(integer(ref_element), (int64_t(array) << 32) | 5);
    EXPECT_EQ(integer(Expr().open_index(Sys::RefInt).then(ref_element).close_index()), 77);
    EXPECT_EQ(integer(Expr().open_index(Sys::RefType).then(ref_element).close_index()), 1);
    // With further indexes the reference names the variable and they name the element.
    Expr further = Expr().open_index(Sys::RefInt).var(array, '`').push(1).push(2).close_index();
    EXPECT_EQ(integer(further), 77);
    EXPECT_DOUBLE_EQ(real(Expr().open_index(Sys::RefReal).var(real_var, '`').close_index()), 2.5);
    EXPECT_EQ(text(Expr().open_index(Sys::RefStr).var(text_var, '`').push(1).close_index()), "x");
    Expr wrong = Expr().open_index(Sys::RefInt).var(array, '`').push(1).close_index();
    EXPECT_EQ(integer(wrong), -1);
    EXPECT_EQ(engine->last_report(), 107020);
}

} // namespace
} // namespace qelmar::test
