/*
 * Implements THREAD, THREADEND and THREADGET over the runtime's tree of thread nodes, where each
 * leaf carries a ThreadRecord payload. Each command first fetches its parameters, then resolves an
 * optional name against the thread folder and looks up the leaf. THREAD can create a thread at a
 * label, reset its thread parameters, change its order and run fields, restore a saved position
 * and request a rerun. THREADEND ends the current or a named thread, and THREADGET writes one
 * property of a thread into a result variable. Handlers return -1 after a failed step or when the
 * current thread ended itself, and otherwise return 0 or report_here's result.
 */
#include "script/commands/thread_commands.h"

#include "engine/engine.h"
#include "common/sjis.h"
#include "script/commands/control_commands.h"
#include "script/saved_position.h"
#include "script/dispatch.h"
#include "script/loader.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::script {
namespace {

using format::Command;

// ---- The commands ----

std::string_view name_of(const Engine& e, Command c) { return e.script.command_name(c); }

// Resolves a thread name against the thread folder; false after report 100242 (a space in a
// component).
bool resolve_thread_path(Engine& e, std::string_view name, ResolvedPath& out) {
    out = resolve_object_path(name, e.script.thread_folder, false);
    if (!out.space_error) return true;
    report_here(e.script, 100242, {out.path});
    return false;
}

// Order numbers are changed from their low 32 bits and kept at 1 or more by relative operators.
int64_t changed_order(const Parameter& order, const ObjectNode* node) {
    // The node's order is cut to its low 32 bits read as signed, so 0x100000005 counts as 5; a
    // missing node counts as 1. apply_operator_min applies the parameter's operator and number
    // with 1 as the floor.
    int64_t current = node ? int64_t(int32_t(uint32_t(uint64_t(node->order)))) : 1;
    return apply_operator_min(order.assignment, current, order.number, 1);
}

// Every thread parameter is cleared first, so a restarted thread keeps none from its earlier run.
// Parameters 4 to 13 fill integer slots 1 to 10, parameters 14 to 23 fill real slots 1 to 10, and
// the text slots stay empty.
void start_at_label(ThreadRecord& t, const ParameterArea& p) {
    t.integer_parameters.fill(0);
    t.real_parameters.fill(0);
    for (std::string& text : t.text_parameters) text.clear();
    for (int i = 1; i <= 10; ++i) {
        if (p.given(3 + i)) t.integer_parameters[size_t(i)] = p.number(3 + i);
        // Fetched as integers, kept as reals.
        if (p.given(13 + i)) t.real_parameters[size_t(i)] = double(p.number(13 + i));
    }
}

int thread(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::Thread) != 0) return -1;
    const ParameterArea& p = rt.params;
    ObjectNode* node = rt.current.node;
    ResolvedPath path;
    // An absent or empty name targets the current thread's node.
    if (p.given(0) && !p.text(0).empty()) {
        if (!resolve_thread_path(e, p.text(0), path)) return -1;
        // A path that names a group is refused with 101293.
        if (path.group) return report_here(e.script, 101293, {name_of(e, Command::Thread), path.path});
        node = rt.threads.find(path.path, NodeKind::Leaf);
    }
    int64_t order = 1;
    // An existing thread is reordered at once. A thread created below instead receives the
    // computed order through create.
    if (p.given(3)) {
        order = changed_order(p.at(3), node);
        if (node) rt.threads.reorder(*node, order);
    }
    // With no existing thread, a label (parameter 34) is required to create one.
    if (!node && !p.given(34))
        return report_here(e.script, 101400, {name_of(e, Command::Thread), path.path});

    if (p.given(34)) {
        const Label* label = label_named(e, p.text(34));
        if (!label) return -1;
        if (!node) {
            std::string missing;
            // create names the missing component through `missing`, which is used in report
            // 100230.
            node = rt.threads.create(path.path, false, order, &missing);
            if (!node) return report_here(e.script, 100230, {missing});
            node->payload = std::make_unique<ThreadRecord>();
        }
        // An existing thread is restarted with its nesting frames, waits and message state.
        ThreadRecord& t = *node->payload_as<ThreadRecord>();
        if (!move_to_label(e, t, *label)) return -1;
        start_at_label(t, p);
    }
    // At this point node is set: it is either the current node, a found node or a newly created
    // one.
    ThreadRecord& t = *node->payload_as<ThreadRecord>();
    if (p.given(1)) t.run_a = uint8_t(p.number(1));
    if (p.given(2)) t.run_b = uint8_t(p.number(2));
    // The saved position (35) is applied after the label move.
    if (p.given(35) && !restore_saved_position(e.script, t, p.text(35), name_of(e, Command::Thread))) return -1;
    // Parameter 37 sets the runtime's rerun request and reorders the thread again, recomputing the
    // order from the node's now current order.
    if (p.given(37)) {
        e.script.rerun_request = 1;
        if (p.given(3)) rt.threads.reorder(*node, changed_order(p.at(3), node));
    }
    return 0;
}

int thread_end(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::ThreadEnd) != 0) return -1;
    const ParameterArea& p = rt.params;
    ObjectNode& current = *rt.current.node;
    // With no name, the current thread ends itself, which a system thread may not do (101420). The
    // handler returns -1 after ending it.
    if (!p.given(0)) {
        if (rt.current.thread->system) return report_here(e.script, 101420, {name_of(e, Command::ThreadEnd)});
        end_thread(e.script, current);
        return -1;
    }
    ResolvedPath path;
    if (!resolve_thread_path(e, p.text(0), path)) return -1;
    // The thread named SYSTEM cannot be ended by name.
    if (path.path == "SYSTEM") return report_here(e.script, 101420, {name_of(e, Command::ThreadEnd)});
    ObjectNode* node = rt.threads.find(path.path, NodeKind::Leaf);
    if (!node) return report_here(e.script, 101400, {name_of(e, Command::ThreadEnd), path.path});
    // A thread that ends itself yields.
    bool itself = node->name == current.name;
    end_thread(e.script, *node);
    return itself ? -1 : 0;
}

// A text into a string variable; into any other variable nothing is stored.
void store_text_if_string(Engine& e, ResultElement at, std::string_view text) {
    Variables& vars = e.script.variables;
    // A negative number or an unknown variable also stores nothing.
    if (at.number >= 0 && vars.exists(at.number) && vars.at(at.number).type == kString)
        vars.write_text(at.number, at.element, text);
}

// The first selector present wins, in this order.
constexpr int kThreadGetSelectors[] = {2, 3, 4, 5, 6, 9, 8, 11, 12, 13, 16, 17, 18, 7, 10, 19};

int serve_thread_get(Engine& e, int selector, const ObjectNode& node, const ThreadRecord& t,
                     ResultElement result) {
    const Runtime& rt = e.script;
    bool itself = &node == rt.current.node;
    // The thread's current instruction: this THREADGET, or the last one another thread ran.
    int32_t instruction = itself ? rt.current.instruction : t.instruction_pointer - 1;
    // The line is 0 when the thread has no script.
    int32_t line = t.script ? t.script->line(instruction) : 0;
    bool in_call = t.call_depth > 0;
    // Inside a call, the outermost frame supplies the script and line of the first call. Outside a
    // call, the thread's own script and line are used.
    const CallFrame& outermost = frame_or_default(t.call_frames, 0);
    uint16_t call_script = in_call ? outermost.return_script : t.script_number;
    switch (selector) {
    case 2: return store_number(e.script, result, 1);
    case 3: return store_number(e.script, result, t.run_a);
    case 4: return store_number(e.script, result, t.run_b);
    case 5: return store_number(e.script, result, node.order);
    // Text selectors return 0 whether or not anything was stored.
    case 6: store_text_if_string(e, result, rt.script_path(t.script_number)); return 0;
    case 9: store_text_if_string(e, result, rt.script_path(call_script)); return 0;
    case 8: return store_number(e.script, result, line);
    case 11: return store_number(e.script, result, in_call ? outermost.call_line : line);
    case 12: return store_number(e.script, result, t.message_position[0]);
    case 13: return store_number(e.script, result, t.message_position[1]);
    case 16: return store_number(e.script, result, t.if_depth);
    case 17: return store_number(e.script, result, t.call_depth);
    case 18: return store_number(e.script, result, t.loop_depth);
    case 7: return store_number(e.script, result, t.script_number);
    case 10: return store_number(e.script, result, call_script);
    case 19: store_text_if_string(e, result, saved_position_text(e.script, t)); return 0;
    default: return 0;
    }
}

int thread_get(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::ThreadGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    // The result target comes from parameter 1.
    ResultElement result = result_element(e.script, 1);
    ObjectNode* node = rt.current.node;
    if (p.given(0)) {
        ResolvedPath path;
        if (!resolve_thread_path(e, p.text(0), path)) return -1;
        node = rt.threads.find(path.path, NodeKind::Leaf);
        // An unknown name stores the missing marker through store_missing and still succeeds.
        if (!node) {
            store_missing(e.script, result);
            return 0;
        }
    }
    const ThreadRecord& t = *node->payload_as<ThreadRecord>();
    // Only the first given selector is served. For example, with 8 and 5 both given, 5 wins
    // because it comes earlier in the list.
    for (int selector : kThreadGetSelectors) {
        if (!p.given(selector)) continue;
        int status = serve_thread_get(e, selector, *node, t, result);
        // The saved position is also served after the calling script number.
        if (status == 0 && selector == 10 && p.given(19))
            status = serve_thread_get(e, 19, *node, t, result);
        return status;
    }
    return 0;
}

} // namespace

void bind_thread_commands(CommandTable& table) {
    table.bind(Command::Thread, thread);
    table.bind(Command::ThreadEnd, thread_end);
    table.bind(Command::ThreadGet, thread_get);
}

} // namespace qelmar::script
