// Fuzz target: input files (--input). Every event a file yields writes back as a line that reads
// again as the same event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qelmar::input;
    InputFileError error;
    auto script = InputScript::parse(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!script) return 0;
    InputEvent event;
    while (script->next_due(UINT64_MAX, event)) {
        if (event.type == EventType::JoyAxis || event.type == EventType::JoyButton)
            script->apply_joystick(event);
        std::string line = format_input_line(event), message;
        InputEvent again;
        if (parse_input_line(line, again, message) != LineKind::Event ||
            format_input_line(again) != line)
            std::abort();
    }
    return 0;
}
