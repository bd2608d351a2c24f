/*
 * Sends fatal reports with the current thread's script path and line attached, when those can be
 * known.
 */
#include "script/report.h"

#include "diagnostics/reporter.h"
#include "script/runtime.h"


namespace qelmar::script {

std::optional<diagnostics::ScriptPosition> current_position(const Runtime& rt) {
    const ThreadRecord* t = rt.current.thread;
    if (!t || !rt.scripts_loaded) return std::nullopt;
    diagnostics::ScriptPosition p;
    p.path = std::string(rt.script_path(t->script_number));
    p.line = t->script ? t->script->line(rt.current.instruction) : 0;
    return p;
}

int report_here(Runtime& rt, int code, const FormatArgs& args) {
    auto position = current_position(rt);
    // Passes a null position when none is known; the caller always gets -1 to return.
    rt.reporter.report(code, true, position ? &*position : nullptr, args);
    return -1;
}

} // namespace qelmar::script
