// JPEG pictures through libjpeg(-turbo), read from memory straight into the picture's rows. One
// decoder may read stream after stream (the frame sets keep one for the whole run).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/surface.h"

namespace qelmar::images {

class JpegDecoder {
  public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Starts on a stream (which must outlive the decoding) and reads its header. Returns 0,
    // 100091 (a side above 8192) or 100210 (not a readable JPEG).
    int read_header(std::span<const uint8_t> stream);
    int width() const { return width_; }
    int height() const { return height_; }
    int components() const { return components_; }

    // Decodes the stream into `target` (the header's size): blue, green, red from the colour
    // components (grey in all three for one component) and alpha 255. Returns 0 or 100210.
    int decode(const Surface& target);
    // Decodes a one-component stream into the alpha bytes of `target`, where the two overlap;
    // a stream of more components is read but leaves the alpha alone. Returns 0 or 100210.
    int decode_alpha(const Surface& target);

  private:
    struct Reader;
    int run(const Surface& target, bool alpha);

    std::unique_ptr<Reader> reader_;
    int width_ = 0, height_ = 0, components_ = 0;
    bool started_ = false; // a header was read and its stream not yet decoded
};

} // namespace qelmar::images
