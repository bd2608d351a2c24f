// `--dump-vars`: the script variables as JSON, written at shutdown.
#pragma once

#include <string>

namespace qelmar {
class Engine;
}

namespace qelmar::app {

// The dump as JSON text.
std::string variable_dump_json(const Engine& e);

// Writes {"variables": {...}} for every variable numbered 1000 or above; false when the file
// cannot be written.
bool write_variable_dump(const Engine& e, const std::string& file);

} // namespace qelmar::app
