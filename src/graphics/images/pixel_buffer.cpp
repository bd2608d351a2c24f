/*
 * Owns a layer's pixel bytes through malloc and realloc, sized for the picture plus a zeroed spare
 * row and 4 spare bytes, and keeps width, height and byte size in step with them. Moves hand the
 * bytes over and leave the source empty. The free functions build the status for a failed
 * allocation and replace fully transparent pixels with the fixed grey.
 */
#include "graphics/images/pixel_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/format.h"
#include "common/sjis.h"

namespace qelmar::images {

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)),
      width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    release();
}

Allocation PixelBuffer::allocate(int width, int height) {
    // The too-wide check comes before the negative check, so a wide picture gets TooWide and its
    // size message; height has no upper limit here.
    if (width > kMaxPictureSide) {
        release();
        return Allocation::TooWide;
    }
    if (width < 0 || height < 0) {
        release();
        return Allocation::OutOfMemory;
    }
    size_t picture = size_t(width) * 4 * size_t(height);
    // For 3 x 2 this is 24 picture bytes, plus 12 for the spare row and 4 more, 40 in all.
    size_t size = picture + size_t(width) * 4 + 4;
    // An equal size keeps the old bytes as they are; in either case the old pixels stay and only
    // the spare part is zeroed.
    if (size != size_) {
        void* bytes = std::realloc(bytes_, size);
        if (!bytes) {
            release();
            return Allocation::OutOfMemory;
        }
        bytes_ = static_cast<uint8_t*>(bytes);
        size_ = size;
    }
    width_ = width;
    height_ = height;
    std::memset(bytes_ + picture, 0, size - picture);
    return Allocation::Ok;
}

void PixelBuffer::release() {
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
    width_ = height_ = 0;
}

void PixelBuffer::clear() {
    if (bytes_) std::memset(bytes_, 0, size_t(width_) * 4 * size_t(height_));
}

ImageStatus allocation_failure(Allocation result, int width, int height, bool named) {
    // A too-wide result always reports 100010 with the size message, whether the picture is named
    // or not.
    ImageStatus status = ImageStatus::failure(named ? 100010 : 104030);
    if (result == Allocation::TooWide) {
        status.code = 100010;
        status.message_boxes.push_back(
            format_message(utf8_to_sjis("ＣＧサイズが大きすぎます。X=%d, Y=%d"), {width, height}));
    }
    return status;
}

void normalize_transparent(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        // p >> 24 is the alpha byte, and only alpha 0 is replaced.
        pixels[i] = p >> 24 ? p : kTransparentPixel;
    }
}

void normalize_transparent(const Surface& picture) {
    for (int y = 0; y < picture.height; ++y)
        normalize_transparent(picture.row32(y), size_t(picture.width));
}

} // namespace qelmar::images
