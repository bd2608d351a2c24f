#include "script/dispatch.h"

#include "app/engine.h"
#include "common/sjis.h"
#include "script/calculation_commands.h"
#include "script/control_commands.h"
#include "script/loader.h"
#include "script/report.h"
#include "script/thread_commands.h"
#include "script/variable_commands.h"

namespace qelmar::script {
namespace {

// Instructions between two looks at the window system's close requests.
constexpr uint64_t kCloseCheckInterval = 4096;

// Ends a runaway script when the mouse has touched all four corners of the desktop.
void four_corner_check(Engine& e) {
    int x, y;
    if (!e.display->cursor_position(x, y)) return;
    int w = e.shell.desktop.width, h = e.shell.desktop.height;
    Runtime& rt = e.script;
    if (x <= 8 && y <= 8) rt.corner_bits |= 1;
    else if (x <= 8 && y >= h - 9) rt.corner_bits |= 2;
    else if (x >= w - 9 && y <= 8) rt.corner_bits |= 4;
    else if (x >= w - 9 && y >= h - 9) rt.corner_bits |= 8;
    if (rt.corner_bits != 15) return;
    rt.corner_bits = 0;
    auto answer = e.display->message_box(
        "[デバッグ機能]",
        "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
        platform::Buttons::YesNo, platform::Icon::Information, platform::Answer::No);
    if (answer == platform::Answer::Yes) e.shell.quit = 1;
}

void run_thread(Engine& e, ThreadRecord& t) {
    Runtime& rt = e.script;
    uint8_t yield = 0;
    while (!e.shell.quit && !yield) {
        const LoadedScript* s = t.script;
        int32_t n = t.instruction_pointer;
        // An instruction pointer outside its script (a script without a final END) parks the
        // thread: it yields here in every pass.
        if (!s || n < 0 || n >= s->instruction_count) break;
        t.instruction_pointer = n + 1;
        rt.current.instruction = n;
        rt.current.argument_count = s->argument_counts[size_t(n)];
        rt.current.command = s->commands[size_t(n)];
        int array = e.windows.background_mode || !e.windows.paused ? 1 : 0;
        yield = uint8_t(s->handlers[size_t(array)][size_t(n)](e));
        ++rt.executed_instructions;
        if (e.config.debug_mode && rt.executed_instructions % 1024 == 0) four_corner_check(e);
        // A script that never yields still answers a window's close button and a stop signal.
        if (rt.executed_instructions % kCloseCheckInterval == 0 && e.pump_close_events)
            e.pump_close_events(e);
    }
}

} // namespace

void run_script_pass(Engine& e, ObjectNode& parent) {
    Runtime& rt = e.script;
    for (int i = parent.child_count(); i >= 1; --i) {
        // Threads may leave or move during the pass: positions that no longer exist are skipped.
        if (i > parent.child_count()) continue;
        ObjectNode& child = *parent.children[size_t(i - 1)];
        ThreadRecord* t = child.payload_as<ThreadRecord>();
        if (!t || !t->run_a || !t->run_b) continue;
        if (child.group) {
            run_script_pass(e, child);
            continue;
        }
        rt.current.node = &child;
        rt.current.thread = t;
        if (t->last_pass == e.shell.pass_counter) continue;
        t->last_pass = e.shell.pass_counter;
        if (t->message_wait) continue;
        if (t->frame_wait) --t->frame_wait;
        if (t->wake_time && t->wake_time <= e.clock->now()) t->wake_time = 0;
        if (t->frame_wait || t->wake_time) continue;
        run_thread(e, *t);
    }
}

void run_thread_tree(Engine& e) {
    Runtime& rt = e.script;
    rt.ended_threads.clear();
    run_script_pass(e, rt.threads.root());
    rt.current = {};
}

bool enter_script(Engine& e, ThreadRecord& t, uint16_t number, bool report) {
    Runtime& rt = e.script;
    if (t.script && t.script_number == number) return true;
    if (!load_script(e, number)) {
        if (report && !e.shell.quit) report_here(e, 104060, {script_file_name(number)});
        return false;
    }
    t.script_number = number;
    t.script = rt.scripts[number].get();
    return true;
}

void end_thread(Engine& e, ObjectNode& node) {
    if (auto owned = e.script.threads.unlink(node)) e.script.ended_threads.push_back(std::move(owned));
}

void install_command_handlers(Engine& e, int defined_count) {
    Runtime& rt = e.script;
    rt.command_table.fill(undefined_command);
    if (rt.bind_commands) rt.bind_commands(rt.command_table);
    for (int code = std::max(defined_count, 0); code < kCommandCount; ++code)
        rt.command_table[size_t(code)] = undefined_command;
}

int undefined_command(Engine& e) { return report_here(e, 900050); }

int paused_wait_handler(Engine& e) {
    while (e.windows.paused && !e.windows.background_mode) {
        if (e.pump_events) e.pump_events(e);
        if (!e.shell.running || e.shell.quit) return 1;
        e.clock->sleep(10);
    }
    const ThreadRecord& t = *e.script.current.thread;
    return t.script->handlers[1][size_t(e.script.current.instruction)](e);
}

int fetch_only(Engine& e) { return fetch_parameters(e, e.script.current.command); }

int no_effect(Engine&) { return 0; }

void bind_script_commands(CommandTable& table) {
    for (int code : {0, 7, 16, 67, 68, 69, 74, 86, 99}) table[size_t(code)] = fetch_only;
    for (int code : {9, 52, 75, 78, 80, 81, 82}) table[size_t(code)] = no_effect;
    bind_variable_commands(table);
    bind_control_commands(table);
    bind_thread_commands(table);
    bind_calculation_commands(table);
}

} // namespace qelmar::script
