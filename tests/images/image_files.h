// Small image files made with the libraries' encoders, for the decoder tests and the benchmarks,
// and libjpeg's own plain decode to compare with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qelmar::test {

struct PngOptions {
    std::vector<uint8_t> palette = {};      // red, green, blue per entry (colour type 3)
    std::vector<uint8_t> transparency = {}; // the tRNS chunk: palette alphas, or a grey / RGB value
    std::optional<double> gamma = {};       // the gAMA chunk
    bool interlaced = false;
    int compression = 6;
};
// `samples`: rows top-down, each with width * channels samples of `bit_depth` bits packed as PNG
// stores them (16-bit samples big-endian).
std::vector<uint8_t> encode_png(int width, int height, int colour_type, int bit_depth,
                                std::span<const uint8_t> samples, const PngOptions& options = {});

// `samples`: width * height * components bytes (red, green, blue, or grey).
std::vector<uint8_t> encode_jpeg(int width, int height, int components,
                                 std::span<const uint8_t> samples, int quality = 90,
                                 bool progressive = false);

// libjpeg's decode with its default settings: width * height * components samples (red, green,
// blue, or grey).
std::vector<uint8_t> plain_jpeg_decode(std::span<const uint8_t> file, int& components);

struct GifControl {
    int disposal = 0, delay = 0, transparent_index = -1; // -1: no transparent colour
};
struct GifFrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices = {};       // width * height, rows top-down
    std::vector<uint8_t> local_palette = {}; // red, green, blue per entry; empty: the global one
    bool interlaced = false;
    std::optional<GifControl> control = {}; // a graphic control extension before the frame
};
// Palettes must have 2, 4, ... 256 entries; `loop_count` writes an application extension.
std::vector<uint8_t> encode_gif(int width, int height, const std::vector<uint8_t>& global_palette,
                                const std::vector<GifFrameSpec>& frames,
                                std::optional<int> loop_count = std::nullopt);

} // namespace qelmar::test
