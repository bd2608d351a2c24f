#include "script/results.h"

#include "app/engine.h"
#include "script/report.h"

namespace qelmar::script {

ResultElement result_element(const Engine& e, int slot) {
    const ParameterArea& p = e.script.params;
    if (!p.given(slot)) return {};
    return {p.at(slot).ref.number, p.at(slot).ref.element};
}

int store_number(Engine& e, ResultElement at, int64_t value) {
    if (at.number < 0 || e.script.variables.write_integer(at.number, at.element, value)) return 0;
    return report_here(e, 101140);
}

int store_real(Engine& e, ResultElement at, double value) {
    if (at.number < 0 || e.script.variables.write_real(at.number, at.element, value)) return 0;
    return report_here(e, 101140);
}

int store_text(Engine& e, ResultElement at, std::string_view value) {
    if (at.number < 0 || e.script.variables.write_text(at.number, at.element, value)) return 0;
    return report_here(e, 101140);
}

void store_missing(Engine& e, ResultElement at) {
    Variables& vars = e.script.variables;
    if (at.number < 0 || !vars.exists(at.number)) return;
    if (vars.at(at.number).type == kString) vars.write_text(at.number, at.element, {});
    else vars.write_integer(at.number, at.element, 0);
}

} // namespace qelmar::script
