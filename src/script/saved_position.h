// The saved-position text in which games keep a thread's place (nesting frames, instruction
// pointer, script) in their save files.
#pragma once

#include <string>
#include <string_view>

namespace qelmar::script {

class Runtime;
struct ThreadRecord;

// The saved-position text of a thread: its nesting frames, first message position value,
// instruction pointer and script path, numbers written as runs of the letters "a" to "p".
std::string saved_position_text(const Runtime& rt, const ThreadRecord& thread);

// Moves a thread to the position a saved-position text gives. False after a report: 900000 for
// a text the encoder cannot have produced (nothing is changed then), 102130 for a script path
// that is not in the script list (`command_name` names the command in it), 104060 for a script
// whose file is missing.
bool restore_saved_position(Runtime& rt, ThreadRecord& thread, std::string_view text,
                            std::string_view command_name);

} // namespace qelmar::script
