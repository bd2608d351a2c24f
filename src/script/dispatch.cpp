#include "script/dispatch.h"

#include "format/compiled_files.h"
#include "platform/clock.h"
#include "script/loader.h"
#include "script/report.h"

namespace qelmar::script {
namespace {

// How often a thread that does not yield lets the engine look at the outside world.
constexpr uint64_t kOutsideCheckInterval = 1024;

void run_thread(Runtime& rt, ThreadRecord& t) {
    uint8_t yield = 0;
    while (!rt.run.quit && !yield) {
        const LoadedScript* s = t.script;
        int32_t n = t.instruction_pointer;
        // An instruction pointer outside its script (a script without a final END) parks the
        // thread: it yields here in every pass.
        if (!s || n < 0 || n >= s->instruction_count) break;
        t.instruction_pointer = n + 1;
        rt.current.instruction = n;
        rt.current.argument_count = s->argument_counts[size_t(n)];
        rt.current.command = s->commands[size_t(n)];
        int array = rt.run.waiting() ? 0 : 1;
        yield = uint8_t(s->handlers[size_t(array)][size_t(n)](*rt.host));
        if (++rt.executed_instructions % kOutsideCheckInterval == 0 && rt.outside_check)
            rt.outside_check(*rt.host);
    }
}

} // namespace

void run_script_pass(Runtime& rt, ObjectNode& parent) {
    for (int i = parent.child_count(); i >= 1; --i) {
        // Threads may leave or move during the pass: positions that no longer exist are skipped.
        if (i > parent.child_count()) continue;
        ObjectNode& child = *parent.children[size_t(i - 1)];
        ThreadRecord* t = child.payload_as<ThreadRecord>();
        if (!t || !t->run_a || !t->run_b) continue;
        if (child.group) {
            run_script_pass(rt, child);
            continue;
        }
        rt.current.node = &child;
        rt.current.thread = t;
        if (t->last_pass == rt.pass_counter) continue;
        t->last_pass = rt.pass_counter;
        if (t->message_wait && rt.message_step) rt.message_step(*rt.host, *t);
        if (t->message_wait) continue;
        if (t->frame_wait) --t->frame_wait;
        if (t->wake_time && t->wake_time <= rt.clock.now()) t->wake_time = 0;
        if (t->frame_wait || t->wake_time) continue;
        run_thread(rt, *t);
    }
}

void run_thread_tree(Runtime& rt) {
    rt.ended_threads.clear();
    run_script_pass(rt, rt.threads.root());
    rt.current = {};
}

bool enter_script(Runtime& rt, ThreadRecord& t, uint16_t number, bool report) {
    if (t.script && t.script_number == number) return true;
    if (!load_script(rt, number)) {
        if (report && !rt.run.quit)
            report_here(rt, 104060, {compiled_files::script_file_name(number)});
        return false;
    }
    t.script_number = number;
    t.script = rt.scripts[number].get();
    return true;
}

void end_thread(Runtime& rt, ObjectNode& node) {
    if (auto owned = rt.threads.unlink(node)) rt.ended_threads.push_back(std::move(owned));
}

} // namespace qelmar::script
