// `--dump-vars`: the script variables as JSON, written at shutdown.
#pragma once

#include <string>

namespace qelmar {
class Engine;
}

namespace qelmar::app {

// Writes {"variables": {...}} for every variable numbered 1000 or above; false when the file
// cannot be written.
bool write_variable_dump(const Engine& e, const std::string& file);

} // namespace qelmar::app
