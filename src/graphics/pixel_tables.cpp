#include "graphics/pixel_tables.h"

#include <algorithm>
#include <cmath>

namespace qelmar::graphics {
namespace {

int clamp_byte(int v) {
    return std::clamp(v, 0, 255);
}

// Soft light keeps the engine's own constants; the square roots are taken in floating point and
// each term is truncated to an integer as a whole.
int soft_light(int s, int d) {
    double root = std::sqrt(256.0 - d);
    int x;
    if (s < 128) {
        int t = int(16384.0 - root);
        x = d + (((s - 128) * t) >> 15);
    } else if (d <= 32) {
        int t = int(16384.0 - root * (768 - 8 * d));
        x = d + (((s - 128) * t) >> 15);
    } else {
        int t = int(16384.0 - root);
        x = d + (((s - 128) * t) >> 16);
    }
    return clamp_byte(x);
}

int vivid_light(int s, int d) {
    if (s == 0) return 0;
    if (s < 128) return std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
    if (s < 255) return std::min(255, 255 * d / (2 * (255 - s)));
    return 255;
}

} // namespace

int blend_value(int mode, int s, int d) {
    switch (mode) {
    case 0:
        return s;
    case 1:
        return std::min(255, s + d);
    case 2:
        return std::max(0, s - d);
    case 3:
        return s * d / 255;
    case 4:
        if (d == 0) return s == 0 ? 0 : 255;
        return std::min(255, 255 * s / d);
    case 5:
        return s + d - s * d / 255;
    case 6:
        return std::max(s, d);
    case 7:
        return std::min(s, d);
    case 8:
        return std::abs(s - d);
    case 9:
        return s + d - 2 * (s * d / 255);
    case 10: // overlay: chooses by the destination
        if (d < 128) return 2 * s * d / 255;
        if (d == 128) return s;
        return 2 * s * (256 - d) / 255 + 2 * d - 257;
    case 11:
        return std::min(255, 256 * d / (256 - s));
    case 12:
        return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13:
        return std::max(0, s + d - 255);
    case 14: // hard light: chooses by the source
        if (s < 128) return 2 * s * d / 255;
        if (s == 128) return d;
        return 2 * d * (256 - s) / 255 + 2 * s - 257;
    case 15:
        return soft_light(s, d);
    case 16:
        return vivid_light(s, d);
    case 17:
        return clamp_byte(2 * s + d - 256);
    case 18:
        return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default:
        return s;
    }
}

PixelTables::PixelTables()
    : product_255_(257 * 512), product_256_(257 * 512), reciprocal_(256 * 256),
      saturating_add_(511), saturating_subtract_(511),
      blend_(size_t(kBlendModeCount - kFirstTabulatedMode) * 65536) {
    for (int i = 0; i <= 256; ++i)
        for (int j = 0; j < 512; ++j) {
            product_255_[index_512(i, j)] = int16_t(i * (j - 255) / 255);
            product_256_[index_512(i, j)] = int16_t(i * (j - 255) / 256);
        }
    for (int r = 1; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            reciprocal_[size_t(r) * 256 + size_t(c)] = uint16_t(256 * c / r);
    for (int k = 0; k < 511; ++k) {
        saturating_add_[size_t(k)] = uint8_t(std::min(k, 255));
        saturating_subtract_[size_t(k)] = uint8_t(std::max(0, k - 255));
    }
    uint8_t* out = blend_.data();
    for (int mode = kFirstTabulatedMode; mode < kBlendModeCount; ++mode)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) *out++ = uint8_t(blend_value(mode, s, d));
}

} // namespace qelmar::graphics
