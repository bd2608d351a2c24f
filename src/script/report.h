// Reports made by script commands: with the position of the current instruction.
#pragma once

#include <optional>

#include "common/format.h"
#include "diagnostics/reporter.h"


namespace qelmar::script {

class Runtime;

// The script path and line of the current thread's current instruction, when a thread is current
// and the script list is loaded.
std::optional<diagnostics::ScriptPosition> current_position(const Runtime& rt);

// A fatal report with the script position; returns -1 for the handler to return.
int report_here(Runtime& rt, int code, const FormatArgs& args = {});

} // namespace qelmar::script
