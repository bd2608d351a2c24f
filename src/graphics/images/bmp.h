// Uncompressed Windows bitmaps: a 14-byte file header, a 40-byte info header, the palette and the
// rows, stored bottom-up and padded to 4 bytes.
#pragma once

#include <cstdint>
#include <span>

#include "common/surface.h"

namespace qelmar::images {

class BmpDecoder {
  public:
    explicit BmpDecoder(std::span<const uint8_t> file) : file_(file) {}

    // Reads the headers. Returns 0 or the report code: 100070 (not a bitmap), 100080 (pixel data
    // offset below 11), 100091 (a side above 8192, or a negative width), 100092 (top-down).
    int read_header();
    int width() const { return width_; }
    int height() const { return height_; }
    // 32-bit pixels carry their own alpha.
    bool alpha() const { return bit_count_ == 32; }

    // Writes the picture top-down into `target` (the header's size). Returns 0, 100090 for a
    // compressed palette bitmap, or 100080 when the palette or the rows lie outside the file.
    // Indices past the palette are opaque black; fully transparent 32-bit pixels are normalised.
    // Bit counts other than 1, 4, 8, 24 and 32 give a cleared (transparent) picture.
    int decode(const Surface& target) const;

  private:
    std::span<const uint8_t> file_;
    uint32_t data_offset_ = 0;
    int32_t width_ = 0, height_ = 0;
    uint16_t bit_count_ = 0;
    uint32_t compression_ = 0, colours_used_ = 0;
};

} // namespace qelmar::images
