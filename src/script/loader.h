// Loading the compiled script files of "qmbin": error texts, command definitions, the script
// summary and list, variables, labels, and each script's bytecode on first use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar {
class Engine;
}

namespace qelmar::script {

inline constexpr int32_t kScriptVersion = 494;

// The 4-byte scramble key: the CRC-32 of the key string, most significant byte first.
std::array<uint8_t, 4> scramble_key_of(std::string_view key_string);
// XORs byte i of a section with key[i mod 4]; scrambling and unscrambling are the same.
void scramble_section(uint8_t* data, size_t size, const std::array<uint8_t, 4>& key);

// Builds the thread tree: an empty-named group and the SYSTEM thread under its root.
void create_thread_tree(Engine& e);

// Loads every compiled file that start-up needs, initializes the global and system variables
// and places the SYSTEM thread at "SYSTEM_START". Returns 0, or non-zero when a step failed
// (reported where the file format has a report).
int load_scripts(Engine& e);

// Loads script n when it is not loaded yet; false when its file is missing or unreadable.
bool load_script(Engine& e, uint16_t number);

// Initializes the global and system variables (key -1) or the variables of one script.
// Returns 0 or -1 after a report.
int initialize_variables(Engine& e, int key);

// Re-initializes the global variables whose type (1 to 3) and kind byte (1 to 4) are switched on
// in `on[type][kind]`. Returns 0 or -1 after a report.
int reset_global_variables(Engine& e, const std::array<std::array<bool, 5>, 4>& on);

// The index of a label, or -1.
int find_label(Engine& e, std::string_view name);

// The file name of script n: "qmbin\qmt00012.qbn".
std::string script_file_name(uint16_t number);

} // namespace qelmar::script
