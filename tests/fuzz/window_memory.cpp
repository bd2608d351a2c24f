// Fuzz target: the file that keeps the main window's size between runs. Whatever it holds, a size
// read from it is within bounds and reads back the same after being written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "display/display_modes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qelmar::display;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto memory = parse_window_memory(text);
    if (!memory) return 0;
    for (int side : {memory->logical_width, memory->logical_height, memory->client_width,
                     memory->client_height})
        if (side < 1 || side > 16384) std::abort();
    if (parse_window_memory(format_window_memory(*memory)) != memory) std::abort();
    return 0;
}
