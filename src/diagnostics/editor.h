// Opening a script source at a line in the user's text editor (the error dialog's Edit button).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qelmar::diagnostics {

// The command line that opens `file` at `line` with `editor` (a program, possibly with its own
// arguments, as $VISUAL or $EDITOR give it): each editor's own syntax for a line, the path alone
// for editors we do not know. Terminal editors are started in a terminal window.
std::vector<std::string> editor_command(const std::string& editor, const std::string& file,
                                        int line);

// The user's editor: $VISUAL, then $EDITOR, then the desktop's program for text files.
std::optional<std::string> find_editor();

// Starts the editor on the file (no shell in between); false when none could be started.
bool open_in_editor(const std::string& file, int line);

} // namespace qelmar::diagnostics
