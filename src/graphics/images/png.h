// PNG pictures through libpng, read from the file in memory straight into the picture's rows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/surface.h"

namespace qelmar::images {

class PngDecoder {
  public:
    explicit PngDecoder(std::span<const uint8_t> file);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Reads the header and sets up the conversion to blue, green, red, alpha with 8 bits each.
    // Returns 0, 100091 (a side above 8192) or 100200 (not a readable PNG).
    int read_header();
    int width() const { return width_; }
    int height() const { return height_; }
    // Only grey-with-alpha and RGBA pictures have alpha; a palette's transparency does not count.
    bool alpha() const { return alpha_; }

    // Decodes every row (all interlace passes) into `target` (the header's size); fully
    // transparent pixels are normalised. Returns 0 or 100200.
    int decode(const Surface& target);

  private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    int width_ = 0, height_ = 0;
    bool alpha_ = false;
    bool transparency_ = false; // some pixels may have alpha 0
};

} // namespace qelmar::images
