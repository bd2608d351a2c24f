#include "script/report.h"

#include "app/engine.h"

namespace qelmar::script {

std::optional<diagnostics::ScriptPosition> current_position(const Engine& e) {
    const Runtime& rt = e.script;
    const ThreadRecord* t = rt.current.thread;
    if (!t || !rt.scripts_loaded) return std::nullopt;
    diagnostics::ScriptPosition p;
    p.path = std::string(rt.script_path(t->script_number));
    p.line = t->script ? t->script->line(rt.current.instruction) : 0;
    return p;
}

int report_here(Engine& e, int code, const FormatArgs& args) {
    auto position = current_position(e);
    e.reporter.report(code, true, position ? &*position : nullptr, args);
    return -1;
}

} // namespace qelmar::script
