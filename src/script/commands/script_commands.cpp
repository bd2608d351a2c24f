/*
 * Builds the script subsystem's dispatch table and the system variables it answers. bind_script
 * installs a fallback that reports undefined commands and a handler that waits while the engine is
 * paused. It binds the parameter-only and no-effect codes, then passes the table to the variable,
 * control, thread and calculation binders before binding the system variables. Each system
 * variable is a lambda that reads the current thread, its innermost call or loop frame, or runtime
 * fields, and three of them also take a setter. Readers leave `out` untouched when nothing applies
 * and return false only after designated has reported an error.
 */
#include "script/commands/script_commands.h"

#include <algorithm>

#include "engine/engine.h"
#include "script/commands/calculation_commands.h"
#include "script/commands/control_commands.h"
#include "script/commands/thread_commands.h"
#include "script/commands/variable_commands.h"
#include "script/report.h"

namespace qelmar::script {
namespace {

using format::Command;
using format::SystemVariable;

// Handles codes that have no bound handler: it reports 900050 at the current position and returns
// report_here's result.
int undefined_command(Engine& e) { return report_here(e.script, 900050); }

// Handler array 0: waits while the engine is paused, then runs the command.
int paused_wait_handler(Engine& e) {
    // Polls for as long as the run is waiting, pumping events when a pump is installed and calling
    // clock->sleep(10) on each round. Returning 1 as soon as the run stops or a quit is requested
    // means the command itself is never run.
    while (e.run.waiting()) {
        if (e.pump_events) e.pump_events(e);
        if (!e.run.running || e.run.quit) return 1;
        e.clock->sleep(10);
    }
    // After the wait, the handler comes from array 1 of the current thread's script, indexed by
    // the current instruction.
    const ThreadRecord& t = *e.script.current.thread;
    return t.script->handlers[1][size_t(e.script.current.instruction)](e);
}

// Evaluates and checks the parameters, nothing more.
int fetch_only(Engine& e) { return fetch_parameters(e.script, Command(e.script.current.command)); }

// Returns 0 without fetching parameters, unlike fetch_only.
int no_effect(Engine&) { return 0; }

// ---- System variables ----

const CallFrame* current_call(const Engine& e) {
    // Uses the frame at the thread's call depth, with a negative depth read as 0. The result is
    // nullptr when there is no current thread or that frame slot is empty.
    const ThreadRecord* t = e.script.current.thread;
    if (!t || !t->call_frames[size_t(std::max<int>(t->call_depth, 0))]) return nullptr;
    return t->call_frames[size_t(std::max<int>(t->call_depth, 0))].get();
}

// Values given to a call level or returned to it: entry i when 1 <= i <= count.
bool in_values(const CallValues& v, int64_t i) { return i >= 1 && i <= v.count && i <= 16; }

// The element a reference value (and the further indexes) designates, for the indirect
// system variables. False after a report; `number` < 1000 when nothing is designated.
bool designated(Engine& e, const SystemAccess& a, int32_t& number, int64_t& element) {
    // The first index packs a variable number in its high 32 bits and an element in its low 32
    // bits. For example, 0x0000000500000003 names element 3 of variable 5, provided 5 is at least
    // kFirstScriptVariable and exists.
    uint64_t r = uint64_t(a.index());
    int64_t high = int64_t(r >> 32);
    const Variables& vars = e.script.variables;
    number = high >= kFirstScriptVariable && vars.exists(high) ? int32_t(high) : 0;
    element = int64_t(r & 0xFFFFFFFFu);
    // With no further indexes the packed element is used as it is. When further indexes are given,
    // their count must equal the variable's dimension count, or 107020 is reported.
    if (number == 0 || a.indexes.size() <= 1) return true;
    const Variable& v = vars.at(number);
    auto further = a.indexes.subspan(1);
    int dims = v.dimension_count;
    if (int(further.size()) != dims) {
        report_here(e.script, 107020);
        return false;
    }
    // For one dimension, the further index itself is the element.
    if (dims == 1) {
        element = further[0];
        return true;
    }
    element = 0;
    // Several dimensions are flattened row-major, and each index is checked against its size
    // (107010). For example, sizes {3,4} with indexes {2,1} give 0*3+2=2 and then 2*4+1=9.
    for (int k = 0; k < dims; ++k) {
        uint32_t size = uint32_t(v.dimensions[size_t(k)]);
        // A negative index wraps to a large unsigned value, so it fails the size check.
        uint32_t index = uint32_t(uint64_t(further[size_t(k)]));
        if (index >= size) {
            report_here(e.script, 107010);
            return false;
        }
        element = element * int64_t(size) + int64_t(index);
    }
    return true;
}

// Call parameters (53 to 56) and return values (60 to 63): integers, reals, texts, counts.
const CallValues* call_values(const Engine& e, int32_t number) {
    // Numbers below Result select the current frame's parameters and the others its return values.
    // Without a frame the result is nullptr.
    const CallFrame* f = current_call(e);
    if (!f) return nullptr;
    return number < SystemVariable::Result ? &f->parameters : &f->returns;
}

// Thread parameters 1 to 16 of the current thread (67 to 69).
template <class T> T thread_parameter(const Engine& e, const std::array<T, 17> ThreadRecord::*values,
                                      int64_t i) {
    // Index 0, any index past 16, and a missing thread all yield a default-constructed value.
    const ThreadRecord* t = e.script.current.thread;
    return t && i >= 1 && i <= 16 ? (t->*values)[size_t(i)] : T{};
}

void bind_script_variables(SystemVariables& v) {
    using A = const SystemAccess&;
    v.bind(SystemVariable::Pi, [](Engine&, A, double& out) { out = 3.141592653589793; return true; });
    // Reads the innermost loop frame's iteration; outside a loop, `out` is left as it was.
    v.bind(SystemVariable::LoopCount, [](Engine& e, A, int64_t& out) {
        const ThreadRecord* t = e.script.current.thread;
        if (t && t->loop_depth > 0 && t->loop_frames[size_t(t->loop_depth - 1)])
            out = t->loop_frames[size_t(t->loop_depth - 1)]->iteration;
        return true;
    });
    v.bind(SystemVariable::Constant999, [](Engine&, A, int64_t& out) {
        out = 999;
        return true;
    });
    // These four readers leave `out` unchanged when nothing is designated (number 0).
    v.bind(SystemVariable::RefInt, [](Engine& e, A a, int64_t& out) {
        int32_t number;
        int64_t element;
        if (!designated(e, a, number, element)) return false;
        if (number) out = e.script.variables.read_integer(number, element);
        return true;
    });
    v.bind(SystemVariable::RefReal, [](Engine& e, A a, double& out) {
        int32_t number;
        int64_t element;
        if (!designated(e, a, number, element)) return false;
        if (number) out = e.script.variables.read_real(number, element);
        return true;
    });
    v.bind(SystemVariable::RefStr, [](Engine& e, A a, std::string& out) {
        int32_t number;
        int64_t element;
        if (!designated(e, a, number, element)) return false;
        if (number) out = e.script.variables.read_text(number, element);
        return true;
    });
    v.bind(SystemVariable::RefType, [](Engine& e, A a, int64_t& out) {
        int32_t number;
        int64_t element;
        if (!designated(e, a, number, element)) return false;
        if (number) out = e.script.variables.at(number).type;
        return true;
    });
    // Param and Result each start a block of four consecutive numbers: integer, real, text, then
    // count. The same lambdas serve both blocks because call_values picks the frame side from
    // a.number.
    for (int32_t n : {SystemVariable::Param, SystemVariable::Result}) {
        v.bind(n, [](Engine& e, A a, int64_t& out) {
            const CallValues* values = call_values(e, a.number);
            if (values && in_values(*values, a.index())) out = values->integers[size_t(a.index())];
            return true;
        });
        v.bind(n + 1, [](Engine& e, A a, double& out) {
            const CallValues* values = call_values(e, a.number);
            if (values && in_values(*values, a.index())) out = values->reals[size_t(a.index())];
            return true;
        });
        v.bind(n + 2, [](Engine& e, A a, std::string& out) {
            const CallValues* values = call_values(e, a.number);
            if (values && in_values(*values, a.index())) out = values->texts[size_t(a.index())];
            return true;
        });
        v.bind(n + 3, [](Engine& e, A a, int64_t& out) {
            const CallValues* values = call_values(e, a.number);
            if (!values) return true;
            int64_t i = a.index();
            // Index 0 gives the number of values, an index in range gives entry i of `given`, and
            // any other index gives 0.
            out = i == 0 ? values->count : in_values(*values, i) ? values->given[size_t(i)] : 0;
            return true;
        });
    }
    v.bind(SystemVariable::ThreadParam, [](Engine& e, A a, int64_t& out) {
        out = thread_parameter(e, &ThreadRecord::integer_parameters, a.index());
        return true;
    });
    v.bind(SystemVariable::ThreadParamReal, [](Engine& e, A a, double& out) {
        out = thread_parameter(e, &ThreadRecord::real_parameters, a.index());
        return true;
    });
    v.bind(SystemVariable::ThreadParamStr, [](Engine& e, A a, std::string& out) {
        out = thread_parameter(e, &ThreadRecord::text_parameters, a.index());
        return true;
    });
    v.bind(SystemVariable::Version, [](Engine&, A, int64_t& out) {
        out = format::kFormatVersion;
        return true;
    });
    v.bind(SystemVariable::PassCounter, [](Engine& e, A, int64_t& out) {
        out = int64_t(e.script.pass_counter);
        return true;
    });
    v.bind(SystemVariable::SummaryCount, [](Engine& e, A, int64_t& out) {
        out = e.script.summary_count;
        return true;
    });
    v.bind(SystemVariable::ThreadName, [](Engine& e, A, std::string& out) {
        if (e.script.current.node) out = e.script.current.node->name;
        return true;
    });
    v.bind(SystemVariable::ThreadCount, [](Engine& e, A, int64_t& out) {
        // Counts only the direct children of the thread tree's root.
        out = e.script.threads.root().child_count();
        return true;
    });
    v.bind(SystemVariable::Char, [](Engine&, A a, std::string& out) {
        // Uses the index's low byte as one character, so index 0x141 yields byte 0x41. A zero low
        // byte leaves `out` empty.
        if (a.index() & 0xFF) out.push_back(char(a.index() & 0xFF));
        return true;
    });
    v.bind(
        SystemVariable::MessageText,
        [](Engine& e, A, std::string& out) {
            out = e.script.message_text;
            return true;
        },
        [](Engine& e, A, std::string_view value) { e.script.message_text.assign(value); });
    v.bind(
        SystemVariable::MessageItems,
        [](Engine& e, A, std::string& out) {
            out = e.script.message_item_kinds;
            return true;
        },
        [](Engine& e, A, std::string_view value) { e.script.message_item_kinds.assign(value); });
    // The folder texts are 256-byte fields: longer texts are cut.
    v.bind(SystemVariable::ThreadFolder, [](Engine& e, A, std::string& out) {
        out = e.script.thread_folder;
        return true;
    });
    // The menu folder is the only writable folder; its setter keeps just the first 255 bytes of
    // the value.
    v.bind(
        SystemVariable::MenuFolder,
        [](Engine& e, A, std::string& out) {
            out = e.script.menu_folder;
            return true;
        },
        [](Engine& e, A, std::string_view value) { e.script.menu_folder.assign(value.substr(0, 255)); });
}

} // namespace

void bind_script(CommandTable& table, SystemVariables& variables) {
    table.set_fallback(undefined_command);
    table.set_paused_wait(paused_wait_handler);
    // These codes only evaluate and check their parameters, which can still report errors.
    for (Command c : {Command::Nop0, Command::Nop7, Command::Nop16, Command::Nop67, Command::Nop68,
                      Command::Nop69, Command::Nop74, Command::Nop86, Command::Nop99})
        table.bind(c, fetch_only);
    // These codes skip even fetching their parameters.
    for (Command c : {Command::Nop9, Command::Nop52, Command::Nop75, Command::Nop78, Command::Nop80,
                      Command::Nop81, Command::Nop82})
        table.bind(c, no_effect);
    bind_variable_commands(table);
    bind_control_commands(table);
    bind_thread_commands(table);
    bind_calculation_commands(table);
    bind_script_variables(variables);
}

} // namespace qelmar::script
