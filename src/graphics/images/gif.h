// GIF87a and GIF89a pictures through giflib: every frame goes into the layer's frame list (palette
// indices, as stored), and the first frame is drawn into the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/surface.h"

namespace qelmar::images {

struct GifFrame {
    int32_t left = 0, top = 0, width = 0, height = 0;
    // From the last graphic control extension before the frame.
    int32_t disposal = 0, transparent = 0, delay = 0, transparent_index = 0;
    int32_t loop_count = 0;             // from the last application extension before the frame
    std::array<uint8_t, 768> palette{}; // red, green, blue per entry, as in the file
    std::vector<uint8_t> indices;       // width * height palette indices, rows top-down
};

// The frames of the GIF last loaded into a layer, in up to 8192 slots whose storage later loads
// reuse.
class GifFrameList {
  public:
    static constexpr size_t kSlots = 8192;
    // All frames' indices together; a file asking for more is refused rather than allocated.
    static constexpr size_t kMaxIndexBytes = size_t(1) << 30;

    std::span<const GifFrame> frames() const { return {slots_.data(), count_}; }

    // Empties the list for a new load (the slots keep their storage).
    void start();
    // The next slot for a frame of `pixels` indices, or null when the slots or the index budget
    // are used up. Its indices are sized for the frame.
    GifFrame* add(size_t pixels);

  private:
    std::vector<GifFrame> slots_;
    size_t count_ = 0;
    size_t index_bytes_ = 0;
};

class GifDecoder {
  public:
    explicit GifDecoder(std::span<const uint8_t> file);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // Reads the logical screen and the global colour table. Returns 0, 100091 (a side above 8192)
    // or 100215 (not a readable GIF).
    int read_header();
    int width() const { return width_; }
    int height() const { return height_; }

    // Reads every block up to the trailer, every frame into `frames`, and draws the first frame
    // into `target` (the logical screen's size) at its place; what it does not cover, and its
    // transparent colour, become transparent pixels (0x00808080). Extensions other than graphic
    // control and application ones are skipped. Returns 0, or 100215 for an unknown block, a
    // damaged or cut file, a frame side above 8192 or more frames than the list takes.
    int decode(const Surface& target, GifFrameList& frames);
    // Whether the last graphic control extension read had its transparency flag set.
    bool alpha() const { return alpha_; }

  private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    int width_ = 0, height_ = 0;
    bool alpha_ = false;
};

} // namespace qelmar::images
