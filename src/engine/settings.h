// The player's engine settings ("qmcfg.dat") and save-folder settings ("qmsfs.dat"), two files of
// 32-bit words written by the settings tool and read once at start.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qelmar::engine {

struct EngineSettings {
    uint8_t movie_method = 1; // 0 the simple player, 1 the full player
    bool sse_allowed = true;
    bool sse2_allowed = true;
    int worker_limit = 4; // 1 or 4
    bool display_mode_change = false;
    // Fullscreen scaling kept as 1 fit, 2 cover, 3 stretch, 0 none.
    uint8_t fullscreen_scaling = 1;
    uint8_t drawing_level = 0;
    bool gpu_drawing = false;
    bool gpu_drawing2 = false;
    bool bilinear = true;
    uint8_t caption_double_click = 0;
    uint8_t settings_switch = 0; // read by scripts
    bool skip_hardware_vertex_processing = false;
    bool texture_16bit = false, texture_16bit_second = false;
    bool texture_dither = true;
    bool composition_off = false;
    bool dpi_aware = false;
    // Texture size values: 512 and 256 once the file has been read, 0 without it.
    int32_t texture_size_a = 0, texture_size_b = 0;
};

// Applies the words of "qmcfg.dat" (up to 128 bytes; missing words are 0) in the engine's order.
void apply_engine_settings(EngineSettings& s, std::span<const uint8_t> file);

// Save-folder modes: 0 "save\" in the working folder, 1 application data, 2 documents,
// 3 documents\My Games.
struct SaveFolder {
    int mode = 0;
    std::string path = "save\\"; // engine form: backslashes, ends in a backslash
};

// Takes word 21 of "qmsfs.dat" (`file` may be empty) and builds the folder from the two system
// folders (engine form, no trailing backslash).
SaveFolder make_save_folder(std::span<const uint8_t> file, const std::string& appdata_folder,
                            const std::string& documents_folder);

} // namespace qelmar::engine
