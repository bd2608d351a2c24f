// Loading the compiled script files of "qmbin": error texts, command definitions, the script
// summary and list, variables, labels, and each script's bytecode on first use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qelmar::script {

class Runtime;

// Builds the thread tree: an empty-named group and the SYSTEM thread under its root.
void create_thread_tree(Runtime& rt);

// Loads every compiled file that start-up needs, initializes the global and system variables
// and places the SYSTEM thread at "SYSTEM_START"; `key_string` gives the scramble key. Returns 0,
// or non-zero when a step failed (reported where the file format has a report).
int load_scripts(Runtime& rt, std::string_view key_string);

// Loads script n when it is not loaded yet; false when its file is missing or unreadable.
bool load_script(Runtime& rt, uint16_t number);

// Initializes the global and system variables (key -1) or the variables of one script.
// Returns 0 or -1 after a report.
int initialize_variables(Runtime& rt, int key);

// Re-initializes the global variables whose type (1 to 3) and kind byte (1 to 4) are switched on
// in `on[type][kind]`. Returns 0 or -1 after a report.
int reset_global_variables(Runtime& rt, const std::array<std::array<bool, 5>, 4>& on);

// The index of a label, or -1.
int find_label(const Runtime& rt, std::string_view name);

} // namespace qelmar::script
