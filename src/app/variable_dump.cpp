#include "app/variable_dump.h"

#include <cstdio>

#include "app/engine.h"
#include "platform/atomic_file.h"

namespace qelmar::app {

bool write_variable_dump(const Engine&, const std::string& file) {
    std::string json = "{\"variables\": {}}\n";
    if (!platform::write_file_atomically(file, json)) {
        std::fprintf(stderr, "qelmar: cannot write '%s'\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace qelmar::app
