// A picture in memory as every subsystem passes it around: 32-bit pixels in the byte order blue,
// green, red, alpha, rows top-down. A `Surface` only views pixels that somebody else owns (a
// layer's buffer, a decoder's output, a window's presented picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qelmar {

struct Surface {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    ptrdiff_t stride = 0; // bytes from the start of one row to the start of the next

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    uint8_t* row(int y) const { return pixels + ptrdiff_t(y) * stride; }
    uint32_t* row32(int y) const { return reinterpret_cast<uint32_t*>(row(y)); }
    uint8_t* at(int x, int y) const { return row(y) + ptrdiff_t(x) * 4; }
};

// A picture that owns its pixels in one vector, rows packed (stride = width × 4).
struct OwnedSurface {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;

    OwnedSurface() = default;
    OwnedSurface(int w, int h) : bytes(size_t(w) * size_t(h) * 4), width(w), height(h) {}
    Surface view() { return {bytes.data(), width, height, ptrdiff_t(width) * 4}; }
    bool empty() const { return bytes.empty(); }

    // Takes a copy of `picture`'s pixels (reusing the bytes when the size stays).
    void assign(const Surface& picture) {
        if (width != picture.width || height != picture.height) *this = OwnedSurface(picture.width, picture.height);
        size_t row_bytes = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(bytes.data() + size_t(y) * row_bytes, picture.row(y), row_bytes);
    }
};

} // namespace qelmar
