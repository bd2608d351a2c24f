// The pixel buffer of a layer: 32-bit pixels (blue, green, red, alpha), rows top-down and packed,
// in width * 4 * (height + 1) + 4 bytes. The spare row and the 4 spare bytes behind the picture
// are there for the scalers and the vector row functions, which may read past the last pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/surface.h"
#include "graphics/images/image_status.h"

namespace qelmar::images {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr uint32_t kTransparentPixel = 0x00808080; // what a fully transparent pixel becomes

enum class Allocation { Ok, TooWide, OutOfMemory };

class PixelBuffer {
  public:
    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer();

    // Reallocates the bytes (reusing the old ones) for a picture of width x height. The picture's
    // pixels are left as they are; the spare row and bytes are zero. A width above 8192 or a
    // failed allocation releases the buffer.
    Allocation allocate(int width, int height);
    void release();

    bool has_pixels() const { return bytes_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    size_t byte_size() const { return size_; }
    Surface surface() const { return {bytes_, width_, height_, ptrdiff_t(width_) * 4}; }
    void clear();

  private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    int width_ = 0, height_ = 0;
};

// The report of a failed allocation: a width above 8192 shows "ＣＧサイズが大きすぎます。X=%d,
// Y=%d" and reports 100010; a failed allocation reports 100010 for a named picture, else 104030.
ImageStatus allocation_failure(Allocation result, int width, int height, bool named);

// Replaces every pixel whose alpha is 0 by 0x00808080, so that scaling and blending next to
// transparent areas pull towards mid-grey rather than the colour the file stored there.
void normalize_transparent(uint32_t* pixels, size_t count);
void normalize_transparent(const Surface& picture);

} // namespace qelmar::images
