// Instructions per second of the script interpreter on a run of LET instructions with integer
// arithmetic, side by side with the same arithmetic in Lua 5.4 (the lua5.4 interpreter, timed
// by itself). Also counts heap allocations per instruction, which must be zero.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/engine.h"
#include "script/dispatch.h"
#include "support/test_engine.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

} // namespace

void* operator new(size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using qelmar::format::Expr;
constexpr int kInstructions = 1000;

// a = a + b * 3 - 1, a thousand times; then the thread rests.
struct LetGame {
    std::unique_ptr<qelmar::test::TestEngine> engine;
    LetGame() {
        qelmar::test::GameBuilder b;
        b.game.config.width = 128;
        b.game.config.height = 16;
        int a = b.global(1), v = b.global(1, {}, 7);
        Expr value = Expr::variable(a).var(v).push(3).op('*').op('+').push(1).op('-');
        for (int k = 0; k < kInstructions; ++k) b.let(Expr().ref(a), value);
        engine = std::make_unique<qelmar::test::TestEngine>(b.game);
        engine->start();
        system = &engine->system_thread();
    }
    void run_once() {
        qelmar::Engine& e = engine->engine();
        system->instruction_pointer = 0;
        ++e.script.pass_counter;
        qelmar::script::run_thread_tree(e.script);
    }
    qelmar::script::ThreadRecord* system = nullptr;
};

void ScriptLetArithmetic(benchmark::State& state) {
    LetGame game;
    game.run_once(); // first use: anything allocated once is allocated now
    uint64_t before = g_allocations.load();
    for (auto _ : state) game.run_once();
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructions);
    state.counters["allocs_per_instruction"] =
        double(g_allocations.load() - before) / double(state.iterations() * kInstructions);
}
BENCHMARK(ScriptLetArithmetic);

// The same arithmetic in Lua: with locals (registers) and with globals (a table, closer to the
// interpreter's numbered variables).
void LuaArithmetic(benchmark::State& state, const char* declare) {
    const int64_t n = 2000000;
    std::string program = std::string("lua5.4 -e '") + declare +
                          " local t=os.clock() for i=1," + std::to_string(n) +
                          " do a=a+b*3-1 end io.write(os.clock()-t)'";
    for (auto _ : state) {
        FILE* p = popen(program.c_str(), "r");
        double seconds = 0;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
            if (p) pclose(p);
            state.SkipWithError("lua5.4 is not available");
            return;
        }
        pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK_CAPTURE(LuaArithmetic, locals, "local a,b=0,7")->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LuaArithmetic, globals, "a,b=0,7")->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
