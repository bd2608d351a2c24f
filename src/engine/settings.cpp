/*
 * Reads the two settings files as up to 32 little-endian 32-bit words from their first 128 bytes,
 * missing words being 0, and copies chosen words into EngineSettings or a SaveFolder. A word
 * outside its accepted values leaves the field at its current value.
 */
#include "engine/settings.h"

#include <array>

#include "common/byte_reader.h"

namespace qelmar::engine {
namespace {

std::array<int32_t, 32> read_words(std::span<const uint8_t> file) {
    std::array<int32_t, 32> words{};
    // Only whole words are read here; a 10-byte file fills words 0 and 1.
    for (size_t i = 0; i < words.size() && (i + 1) * 4 <= file.size(); ++i)
        words[i] = int32_t(load_le32(file.data() + i * 4));
    // A trailing partial word keeps the bytes that are there.
    size_t whole = file.size() / 4;
    // The leftover bytes fill the low end of the next word: for 10 bytes, bytes 8 and 9 become
    // word 2, upper bytes zero.
    if (whole < 32 && file.size() % 4 != 0) {
        uint8_t tail[4] = {};
        for (size_t k = 0; k < file.size() % 4; ++k) tail[k] = file[whole * 4 + k];
        words[whole] = int32_t(load_le32(tail));
    }
    return words;
}

} // namespace

void apply_engine_settings(EngineSettings& s, std::span<const uint8_t> file) {
    // Bytes past 128 are ignored so that at most 32 words are read.
    auto w = read_words(file.size() > 128 ? file.first(128) : file);
    if (w[0] == 0 || w[0] == 1) s.movie_method = uint8_t(w[0]);
    if (w[22] == 0 || w[22] == 1) s.composition_off = w[22] == 1;
    if (w[23] == 0 || w[23] == 1) s.dpi_aware = w[23] == 1;
    // Word 1 is read without effect.
    if (w[2] == 0 || w[2] == 1) s.sse_allowed = w[2] == 1;
    if (w[3] == 0 || w[3] == 1) s.sse2_allowed = w[3] == 1;
    // Any nonzero value, not only 1, gives the limit of 4.
    s.worker_limit = w[4] == 0 ? 1 : 4;
    // Word 5 is read without effect.
    if (w[6] == 0 || w[6] == 1) s.display_mode_change = w[6] == 0;
    // Shifted by one into the header's order: file values 0 to 2 become 1 to 3, and 3 becomes 0
    // (none).
    if (w[7] >= 0 && w[7] <= 3) s.fullscreen_scaling = uint8_t((w[7] + 1) % 4);
    // Cases 0 and 1 leave gpu_drawing2 as it was; other values change nothing.
    switch (w[8]) {
    case 0: s.drawing_level = 3, s.gpu_drawing = true, s.bilinear = true; break;
    case 1: s.drawing_level = 2, s.gpu_drawing = true, s.bilinear = true; break;
    case 2:
        s.drawing_level = 1, s.gpu_drawing = false, s.gpu_drawing2 = false, s.bilinear = true;
        break;
    case 3:
        s.drawing_level = 0, s.gpu_drawing = false, s.gpu_drawing2 = false, s.bilinear = false;
        break;
    default: break;
    }
    if (w[9] == 0 || w[9] == 1) s.caption_double_click = uint8_t(w[9]);
    if (w[10] == 0 || w[10] == 1) s.settings_switch = uint8_t(w[10]);
    if (w[12] == 0 || w[12] == 1) s.skip_hardware_vertex_processing = w[12] == 1;
    if (w[13] == 0 || w[13] == 1) s.texture_16bit = s.texture_16bit_second = w[13] == 1;
    if (w[14] == 0 || w[14] == 1) s.texture_dither = w[14] == 1;
    // Word 15 is read without effect.
    s.texture_size_a = 512;
    s.texture_size_b = 256;
}

SaveFolder make_save_folder(std::span<const uint8_t> file, const std::string& appdata_folder,
                            const std::string& documents_folder) {
    SaveFolder f;
    // An empty file keeps mode 0 and the relative "save\" folder.
    if (!file.empty()) {
        auto w = read_words(file.size() > 128 ? file.first(128) : file);
        if (w[21] >= 0 && w[21] <= 3) f.mode = w[21];
    }
    const std::string tail = "\\MySoftware_SaveData\\MyGame\\save\\";
    switch (f.mode) {
    case 1: f.path = appdata_folder + tail; break;
    case 2: f.path = documents_folder + tail; break;
    case 3: f.path = documents_folder + "\\My Games" + tail; break;
    default: f.path = "save\\"; break;
    }
    return f;
}

} // namespace qelmar::engine
