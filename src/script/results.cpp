/*
 * Writes query results into the variable element that a result parameter named. Elements with no
 * variable are skipped silently, and a type mismatch is reported as 101140.
 */
#include "script/results.h"

#include "diagnostics/reporter.h"
#include "script/runtime.h"

#include "script/report.h"

namespace qelmar::script {

// Returns number -1 for a slot that was not given, so the store functions do nothing. Otherwise it
// uses the variable reference captured during the parameter fetch.
ResultElement result_element(const Runtime& rt, int slot) {
    const ParameterArea& p = rt.params;
    if (!p.given(slot)) return {};
    return {p.at(slot).ref.number, p.at(slot).ref.element};
}

int store_number(Runtime& rt, ResultElement at, int64_t value) {
    // A false return from the write is what triggers 101140.
    if (at.number < 0 || rt.variables.write_integer(at.number, at.element, value)) return 0;
    return report_here(rt, 101140);
}

int store_real(Runtime& rt, ResultElement at, double value) {
    if (at.number < 0 || rt.variables.write_real(at.number, at.element, value)) return 0;
    return report_here(rt, 101140);
}

int store_text(Runtime& rt, ResultElement at, std::string_view value) {
    if (at.number < 0 || rt.variables.write_text(at.number, at.element, value)) return 0;
    return report_here(rt, 101140);
}

// Never reports. A variable that does not exist is skipped, a string variable gets an empty text,
// and any other type gets integer 0.
void store_missing(Runtime& rt, ResultElement at) {
    Variables& vars = rt.variables;
    if (at.number < 0 || !vars.exists(at.number)) return;
    if (vars.at(at.number).type == kString) vars.write_text(at.number, at.element, {});
    else vars.write_integer(at.number, at.element, 0);
}

} // namespace qelmar::script
