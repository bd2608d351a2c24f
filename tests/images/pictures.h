// Looking at decoded pictures in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/images/layer_picture.h"

namespace qelmar::test {

// The picture's pixels as 32-bit values (0xAARRGGBB), rows top-down.
inline std::vector<uint32_t> pixels_of(const images::LayerPicture& picture) {
    Surface s = picture.pixels.surface();
    std::vector<uint32_t> out;
    for (int y = 0; y < s.height; ++y) out.insert(out.end(), s.row32(y), s.row32(y) + s.width);
    return out;
}

} // namespace qelmar::test
