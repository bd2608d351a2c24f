// Control-flow commands: jumps and calls to labels, IF blocks, loops, waits, END, OPTION and
// LABELGET. They move the current thread through its script and keep its nesting frames.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::script {

// The label named `name`; nullptr after report 108180 naming it.
const Label* label_named(Engine& e, std::string_view name);

// Moves a thread to a label's instruction and script; false after a report (the script's file
// is missing).
bool move_to_label(Engine& e, ThreadRecord& thread, const Label& label);

void bind_control_commands(CommandTable& table);

} // namespace qelmar::script
