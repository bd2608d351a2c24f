#include "script/commands/control_commands.h"

#include <algorithm>

#include "engine/engine.h"
#include "common/numbers.h"
#include "script/dispatch.h"
#include "script/loader.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::script {
namespace {

using format::Command;

// A GOTO record resolved at load time holds 0x10000000 plus the label number in its length
// field: any of the top four bits marks it.
constexpr uint32_t kResolvedLabelBits = 0xF0000000u;
constexpr uint32_t kLabelNumberMask = 0x0FFFFFFFu;

// Call parameters and return values: entries 1 to 16 of each kind.
constexpr int kCallValues = 16;

ThreadRecord& current_thread(Engine& e) { return *e.script.current.thread; }

// The argument records of the current instruction by position (0 is the first). A record that
// the instruction does not have reads as empty code with a length field of 0.
class Records {
  public:
    explicit Records(const Engine& e)
        : script_(*e.script.current.thread->script), instruction_(e.script.current.instruction),
          count_(e.script.current.argument_count) {}

    int count() const { return count_; }
    uint32_t field(int i) const { return i < count_ ? record(i).length() : 0; }
    // An instruction number carried in a length field.
    int32_t instruction(int i) const { return int32_t(field(i)); }
    // The record's value with the integer evaluator of its expression type.
    int64_t number(Engine& e, int i) const {
        if (i >= count_) return 0;
        return eval_number_of_type(e.script, script_.code(record(i)), record(i).expression_type());
    }
    void text(Engine& e, int i, std::string& out) const {
        out.clear();
        if (i < count_) eval_text(e.script, script_.code(record(i)), out, false);
    }

  private:
    ArgumentRecord record(int i) const { return script_.argument(instruction_, i); }
    const LoadedScript& script_;
    int32_t instruction_;
    int count_;
};

// A closing or leaving command without its opening one.
int report_unmatched(Engine& e, Command command, Command opener) {
    std::string_view name = e.script.command_name(command);
    return report_here(e.script, 101300, {name, name, e.script.command_name(opener)});
}

// A 64th nesting level.
int report_too_deep(Engine& e, Command opener) {
    std::string_view name = e.script.command_name(opener);
    return report_here(e.script, 101600, {name, name, int64_t(kMaxDepth)});
}

// A label number that a resolved GOTO or GOSUB carries; only damaged bytecode names one past
// the table.
const Label* label_at(Engine& e, uint32_t index) {
    const Runtime& rt = e.script;
    if (index < rt.labels.size()) return &rt.labels[index];
    report_here(e.script, 108180, {std::to_string(index)});
    return nullptr;
}

// The instruction's flag byte: the number of call parameters (GOSUB) or return values (RETURN).
int value_positions(const Engine& e) {
    const Runtime& rt = e.script;
    int flag = rt.current.thread->script->flags[size_t(rt.current.instruction)];
    return std::min(flag, kCallValues);
}

// Fills entries 1 to n of call values from the parameters: the integer, real or string slot of
// each entry, the first one given wins; real slots are raw code evaluated with real arithmetic.
int pass_values(Engine& e, CallValues& values, int n, int first_integer, int first_real,
                int first_text) {
    const ParameterArea& p = e.script.params;
    for (int i = 1; i <= n; ++i) {
        size_t k = size_t(i);
        int integer_slot = first_integer + i - 1, real_slot = first_real + i - 1,
            text_slot = first_text + i - 1;
        values.given[k] = 1;
        if (p.given(integer_slot)) {
            values.integers[k] = p.number(integer_slot);
        } else if (p.given(real_slot)) {
            values.reals[k] = eval_real(e.script, p.at(real_slot).code);
            if (e.run.quit) return -1;
        } else if (p.given(text_slot)) {
            values.texts[k].assign(p.text(text_slot));
        } else {
            values.integers[k] = 0;
            values.reals[k] = 0;
            values.texts[k].clear();
            values.given[k] = 0;
        }
    }
    return 0;
}

int goto_label(Engine& e) {
    ThreadRecord& t = current_thread(e);
    Records records(e);
    const Label* label;
    uint32_t field = records.field(0);
    if (field & kResolvedLabelBits) {
        label = label_at(e, field & kLabelNumberMask);
    } else {
        std::string& name = e.script.eval.scratch; // the evaluation is over when it is filled
        records.text(e, 0, name);
        if (e.run.quit) return -1;
        label = label_named(e, name);
    }
    if (!label) return -1;
    // The label's depths count within its routine: add those at which the routine was called.
    int if_depth = label->if_depth, loop_depth = label->loop_depth;
    if (t.call_depth > 0) {
        const CallFrame& call = t.call_frame(t.call_depth - 1);
        if_depth += call.saved_if_depth;
        loop_depth += call.saved_loop_depth;
    }
    if (if_depth >= kMaxDepth) return report_too_deep(e, Command::If);
    if (loop_depth >= kMaxDepth) return report_too_deep(e, Command::Loop);
    t.if_depth = int8_t(if_depth);
    t.loop_depth = int8_t(loop_depth);
    return move_to_label(e, t, *label) ? 0 : -1;
}

int gosub(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::Gosub, true) != 0) return -1;
    ThreadRecord& t = current_thread(e);
    const ParameterArea& p = rt.params;
    int depth = t.call_depth;
    if (depth >= kMaxDepth - 1) return report_too_deep(e, Command::Gosub);
    CallFrame& callee = t.call_frame(depth + 1);
    int n = value_positions(e);
    callee.parameters.count = uint8_t(n);
    bool only_label = rt.current.argument_count == 1 && p.given(0);
    if (!only_label && pass_values(e, callee.parameters, n, 1, 17, 33) != 0) return -1;

    // Bytes 2 (low) and 3 (high) of the label record hold the label number resolved at load
    // time; 0 means the name is looked up now.
    const Label* label;
    int index = p.given(0) ? p.at(0).assignment * 256 + p.at(0).expression_type : 0;
    if (index != 0) label = label_at(e, uint32_t(index));
    else label = label_named(e, p.given(0) ? std::string_view(p.text(0)) : std::string_view());
    if (!label) return -1;

    CallFrame& caller = t.call_frame(depth);
    caller.return_instruction = rt.current.instruction + 1;
    caller.return_script = t.script_number;
    caller.call_line = t.script->line(rt.current.instruction);
    caller.saved_if_depth = uint8_t(t.if_depth);
    caller.saved_loop_depth = uint8_t(t.loop_depth);
    t.call_depth = int8_t(depth + 1);
    return move_to_label(e, t, *label) ? 0 : -1;
}

int return_from_call(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::Return) != 0) return -1;
    ThreadRecord& t = current_thread(e);
    int depth = t.call_depth;
    if (depth <= 0) {
        if (t.system) return report_unmatched(e, Command::Return, Command::Gosub);
        // A RETURN with no call open ends a thread started at a label.
        end_thread(e.script, *rt.current.node);
        return -1;
    }
    CallFrame& caller = t.call_frame(depth - 1);
    int n = value_positions(e);
    caller.returns.count = uint8_t(n);
    if (rt.current.argument_count > 0 && pass_values(e, caller.returns, n, 0, 16, 32) != 0)
        return -1;
    t.call_depth = int8_t(depth - 1);
    t.instruction_pointer = caller.return_instruction;
    return enter_script(e.script, t, caller.return_script) ? 0 : -1;
}

int if_block(Engine& e) {
    ThreadRecord& t = current_thread(e);
    Records records(e);
    IfFrame& frame = t.if_frame(t.if_depth);
    frame.loop_depth = uint8_t(t.loop_depth);
    frame.if_instruction = e.script.current.instruction;
    frame.end_instruction = records.instruction(2);
    if (t.if_depth + 1 >= kMaxDepth) return report_too_deep(e, Command::If);
    ++t.if_depth;
    int64_t condition = records.number(e, 0);
    if (e.run.quit) return -1;
    if (condition == 0) {
        int32_t next = records.instruction(1);
        t.instruction_pointer = next != 0 ? next : frame.end_instruction;
    }
    return 0;
}

int else_branch(Engine& e) {
    ThreadRecord& t = current_thread(e);
    if (t.if_depth == 0) return report_unmatched(e, Command::Else, Command::If);
    Records records(e);
    if (records.count() == 0) return 0; // a plain ELSE, reached by a jump
    int64_t condition = records.number(e, 0);
    if (e.run.quit) return -1;
    if (condition == 0) {
        int32_t next = records.instruction(1);
        t.instruction_pointer = next != 0 ? next : t.if_frame(t.if_depth - 1).end_instruction;
    }
    return 0;
}

int if_skip(Engine& e) {
    ThreadRecord& t = current_thread(e);
    if (t.if_depth == 0) return report_unmatched(e, Command::Else, Command::If);
    t.instruction_pointer = t.if_frame(t.if_depth - 1).end_instruction;
    return 0;
}

int if_end(Engine& e) {
    ThreadRecord& t = current_thread(e);
    if (t.if_depth == 0) return report_unmatched(e, Command::IfEnd, Command::If);
    --t.if_depth;
    t.if_frame(t.if_depth).end_instruction = 0;
    return 0;
}

// The level that IFBREAK, IFREDO, BREAK and CONTINUE go to from `depth`: depth - n + 1 for n
// levels (parameter 0, else 1). 0 when n is not positive (nothing happens), -1 after a report.
int64_t target_level(Engine& e, Command command, int depth, Command opener) {
    if (fetch_parameters(e.script, command) != 0) return -1;
    const ParameterArea& p = e.script.params;
    int64_t levels = p.given(0) ? p.number(0) : 1;
    if (levels <= 0) return 0;
    int64_t k = depth - levels + 1;
    return k > 0 ? k : report_unmatched(e, command, opener);
}

// IFBREAK continues at the end of the n-th enclosing block (its IFEND closes it); IFREDO runs
// that block's IF again.
int leave_if_blocks(Engine& e, Command command) {
    ThreadRecord& t = current_thread(e);
    int64_t k = target_level(e, command, t.if_depth, Command::If);
    if (k <= 0) return int(k);
    const IfFrame& block = t.if_frame(int(k - 1));
    t.loop_depth = int8_t(block.loop_depth);
    if (command == Command::IfRedo) {
        t.instruction_pointer = block.if_instruction;
        t.if_depth = int8_t(k - 1);
    } else {
        t.instruction_pointer = block.end_instruction;
        t.if_depth = int8_t(k);
    }
    return 0;
}

int if_break(Engine& e) { return leave_if_blocks(e, Command::IfBreak); }
int if_redo(Engine& e) { return leave_if_blocks(e, Command::IfRedo); }

int loop(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::Loop) != 0) return -1;
    ThreadRecord& t = current_thread(e);
    Records records(e);
    LoopFrame& frame = t.loop_frame(t.loop_depth);
    frame.start_instruction = rt.current.instruction + 1;
    frame.if_depth = uint8_t(t.if_depth);
    frame.end_instruction = records.instruction(1);
    frame.iteration = 1;
    frame.count = records.count() > 0 ? rt.params.position(1).number : 0;
    if (t.loop_depth + 1 >= kMaxDepth) return report_too_deep(e, Command::Loop);
    ++t.loop_depth;
    if (frame.count == 0) {
        // The LOOPEND then leaves the loop at once.
        frame.iteration = 0;
        t.instruction_pointer = frame.end_instruction;
    }
    return 0;
}

// BREAK and CONTINUE continue at the LOOPEND of the n-th enclosing loop; after BREAK that
// LOOPEND leaves the loop, after CONTINUE it counts as usual.
int leave_loops(Engine& e, Command command) {
    ThreadRecord& t = current_thread(e);
    int64_t k = target_level(e, command, t.loop_depth, Command::Loop);
    if (k <= 0) return int(k);
    LoopFrame& loop = t.loop_frame(int(k - 1));
    t.loop_depth = int8_t(k);
    t.instruction_pointer = loop.end_instruction;
    t.if_depth = int8_t(loop.if_depth);
    if (command == Command::Break) loop.iteration = loop.count = 0;
    return 0;
}

int break_loop(Engine& e) { return leave_loops(e, Command::Break); }
int continue_loop(Engine& e) { return leave_loops(e, Command::Continue); }

int loop_end(Engine& e) {
    ThreadRecord& t = current_thread(e);
    if (t.loop_depth == 0) return report_here(e.script, 108120);
    LoopFrame& loop = t.loop_frame(t.loop_depth - 1);
    if (loop.count == -1 || loop.iteration < loop.count) {
        loop.iteration = wrap_add(loop.iteration, 1);
        t.instruction_pointer = loop.start_instruction;
        t.if_depth = int8_t(loop.if_depth);
    } else {
        --t.loop_depth;
        loop.iteration = loop.count = 0;
        loop.start_instruction = 0;
    }
    return 0;
}

// The script pass counts the waits down (frames) or compares the wake time with the clock.
int wait(Engine& e) {
    if (fetch_parameters(e.script, Command::Wait) != 0) return -1;
    const ParameterArea& p = e.script.params;
    ThreadRecord& t = current_thread(e);
    if (p.given(0) && p.number(0) != 0) {
        t.frame_wait = int32_t(p.low32(0));
        return 1;
    }
    if (p.given(1) && p.number(1) != 0) {
        t.wake_time = e.clock->now() + p.low32(1);
        return 1;
    }
    return 0;
}

// The quit flag stops the thread before its next instruction; the engine ends after the step.
int end(Engine& e) {
    if (fetch_parameters(e.script, Command::End) != 0) return -1;
    const ParameterArea& p = e.script.params;
    if (p.given(0)) e.shell.restart_at_exit = uint8_t(p.number(0));
    e.run.quit = 1;
    return 0;
}

int option(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::Option) != 0) return -1;
    for (int code = 1; code <= kCommandCount; ++code)
        if (rt.params.given(code + 1)) rt.option_switches[size_t(code)] = uint8_t(rt.params.number(code + 1));
    return 0;
}

int label_get(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::LabelGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    if (!p.given(2)) return 0;
    std::string_view name = p.given(0) ? std::string_view(p.text(0)) : std::string_view();
    return store_number(e.script, result_element(e.script, 1), find_label(e.script, name) >= 0 ? 1 : 0);
}

} // namespace

const Label* label_named(Engine& e, std::string_view name) {
    int index = find_label(e.script, name);
    if (index >= 0) return &e.script.labels[size_t(index)];
    report_here(e.script, 108180, {name});
    return nullptr;
}

bool move_to_label(Engine& e, ThreadRecord& thread, const Label& label) {
    // An instruction number outside the script parks the thread (the runner never runs it).
    thread.instruction_pointer = label.instruction;
    return enter_script(e.script, thread, label.script);
}

void bind_control_commands(CommandTable& table) {
    table.bind(Command::Goto, goto_label);
    table.bind(Command::Gosub, gosub);
    table.bind(Command::Return, return_from_call);
    table.bind(Command::If, if_block);
    table.bind(Command::Else, else_branch);
    table.bind(Command::IfSkip, if_skip);
    table.bind(Command::IfBreak, if_break);
    table.bind(Command::IfRedo, if_redo);
    table.bind(Command::IfEnd, if_end);
    table.bind(Command::Loop, loop);
    table.bind(Command::Break, break_loop);
    table.bind(Command::Continue, continue_loop);
    table.bind(Command::LoopEnd, loop_end);
    table.bind(Command::Wait, wait);
    table.bind(Command::End, end);
    table.bind(Command::Option, option);
    table.bind(Command::LabelGet, label_get);
}

} // namespace qelmar::script
