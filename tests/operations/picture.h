// Small pictures for the tests of the layer operations: a layer buffer (with the spare row and
// bytes the scalers read), pixels written and read as 0xAARRGGBB.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <cstring>
#include <random>

#include "graphics/layer_buffer.h"

namespace qelmar::graphics::test {

struct Picture {
    LayerBuffer buffer;

    explicit Picture(int w, int h, std::initializer_list<uint32_t> pixels = {}) {
        EXPECT_EQ(allocate_layer_buffer(buffer, w, h), BufferError::None);
        int i = 0;
        for (uint32_t p : pixels) set(i % w, i / w, p), ++i;
    }
    static Picture random(int w, int h, uint32_t seed) {
        Picture p(w, h);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p.set(x, y, rng());
        return p;
    }
    Surface view() const { return buffer.picture(); }
    int width() const { return buffer.width(); }
    int height() const { return buffer.height(); }
    uint32_t at(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, buffer.data() + offset(x, y), 4);
        return v;
    }
    void set(int x, int y, uint32_t v) { std::memcpy(buffer.data() + offset(x, y), &v, 4); }
    uint8_t byte(int x, int y, int k) const { return buffer.data()[offset(x, y) + size_t(k)]; }
    size_t offset(int x, int y) const { return (size_t(y) * size_t(width()) + size_t(x)) * 4; }
};

// 0xAARRGGBB from the four bytes.
inline uint32_t argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
inline uint32_t grey(int v, int a = 255) {
    return argb(a, v, v, v);
}

} // namespace qelmar::graphics::test
