// Script thread commands: THREAD, THREADEND and THREADGET, and the saved-position text in which
// games keep a thread's place (nesting frames, instruction pointer, script) in their save files.
#pragma once

#include <string>
#include <string_view>

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::script {

// The saved-position text of a thread: its nesting frames, first message position value,
// instruction pointer and script path, numbers written as runs of the letters "a" to "p".
std::string saved_position_text(const Engine& e, const ThreadRecord& thread);

// Moves a thread to the position a saved-position text gives. False after a report: 900000 for
// a text the encoder cannot have produced (nothing is changed then), 102130 for a script path
// that is not in the script list, 104060 for a script whose file is missing.
bool restore_saved_position(Engine& e, ThreadRecord& thread, std::string_view text);

void bind_thread_commands(CommandTable& table);

} // namespace qelmar::script
