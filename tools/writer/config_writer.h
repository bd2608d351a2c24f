// Writes the compiled configuration file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::writer {

struct ConfigSpec {
    int32_t width = 640, height = 480;
    int32_t show_at_first_frame = 1;
    // Image probe order (5 codes: 1 png, 2 bmp, 3 jpg, 4 gif, 5 psb), sound probe order (2 codes:
    // 1 ogg, 2 wav), then five bytes the lookup does not use.
    std::array<uint8_t, 12> file_source_options{1, 2, 3, 4, 5, 1, 2, 0, 0, 0, 0, 0};
    int32_t frame_thread_mode = 0;
    int32_t debug_mode = 0;
    int32_t sound_option = 0;
    int32_t window_option = 0;
    int32_t window_creation_option = 0;
    std::array<int32_t, 3> stored_options{};
    std::string title = "qelmar"; // Shift-JIS
};

std::vector<uint8_t> write_config(const ConfigSpec& config);

} // namespace qelmar::writer
