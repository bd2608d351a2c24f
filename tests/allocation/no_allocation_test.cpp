// Running instructions allocates nothing once the buffers they use exist: the evaluator's stack
// is fixed, text slots and parameter buffers are kept, and elements keep their storage.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/engine.h"
#include "script/dispatch.h"
#include "support/test_engine.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The standard library's temporary buffers use the nothrow form; it must come from the same heap
// as the replaced delete.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace qelmar::test {
namespace {

TEST(Allocation, RunningScriptInstructionsAllocatesNothing) {
    GameBuilder b;
    b.game.config.width = 128;
    b.game.config.height = 16;
    int a = b.global(1), array = b.global(1, {8}), r = b.global(2), s = b.global(3, {4});
    for (int k = 0; k < 20; ++k) {
        b.let(Expr().ref(a), Expr::variable(a).push(3).op('*').push(1).op('+'));
        b.let(Expr::element(array, {k % 8}), Expr::variable(a), 1);
        b.let(Expr().ref(r), Expr::variable(r).push_real(0.5).op('+'), 0, 2);
        b.let(Expr::element(s, {k % 4}), Expr::text("some text longer than a short string")
                                             .then(Expr::variable(a).op('s')).op('+'), 0, 3);
        b.add(kNop, {arg(12, Expr::integer(100)), arg(3, Expr::integer(1))});
    }
    TestEngine engine(b.game);
    ASSERT_EQ(engine.start(), 0);
    Engine& e = engine.engine();
    auto* system = &engine.system_thread();
    auto run_once = [&] {
        system->instruction_pointer = 0;
        ++e.script.pass_counter;
        script::run_thread_tree(e.script);
    };
    run_once(); // first use allocates the text slots and the parameter buffers
    ASSERT_FALSE(engine.quit());
    uint64_t before = g_allocations.load();
    for (int k = 0; k < 10; ++k) run_once();
    EXPECT_EQ(g_allocations.load() - before, 0u);
    EXPECT_FALSE(engine.quit());
}

} // namespace
} // namespace qelmar::test
