// The compiled configuration "qmbin\qmcfg.qbn": window size and title, file-source options,
// frame-thread mode, debug mode and option bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qelmar::script {

struct GameConfig {
    int32_t width = 640, height = 480; // logical size of the main window
    uint8_t show_at_first_frame = 1;   // 1: show the main window when the first frame is composed
    std::array<uint8_t, 12> file_source_options{}; // handed to the file lookup
    int32_t frame_thread_mode = 0;
    uint8_t debug_mode = 0;
    uint8_t sound_option = 0;
    uint8_t window_option = 0;          // offset 52
    uint8_t window_creation_option = 0; // offset 56
    std::array<uint8_t, 3> stored_options{};
    std::string title = " "; // Shift-JIS
    // Texture size limits derived from the size (used by the texture renderer).
    int32_t texture_width_limit = 0, texture_height_limit = 0;

    // Probe orders the file lookup takes from the file-source options.
    std::span<const uint8_t> image_probe_order() const { return {file_source_options.data(), 5}; }
    std::span<const uint8_t> sound_probe_order() const {
        return {file_source_options.data() + 5, 2};
    }
};

struct ConfigResult {
    int error = 0; // 0, or the code to report (with the file name for 104010)
    GameConfig config;
};

// Parses the file. `desktop_width`/`desktop_height` replace a size of 0 x 0. Errors: 901020 (size
// or frame-thread mode out of range), 901000 (title longer than 128 bytes), 104010 (truncated).
ConfigResult parse_configuration(std::span<const uint8_t> file, int desktop_width,
                                 int desktop_height);

} // namespace qelmar::script
