// The nearest-neighbour and bilinear scalers that the presenter and the layer operations share.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/layer_buffer.h"
#include "graphics/scalers.h"

namespace qelmar::graphics {
namespace {

// A picture in a layer buffer (with the spare row and bytes the scalers read).
struct Picture {
    LayerBuffer buffer;
    Picture(int w, int h, std::initializer_list<uint32_t> pixels) {
        EXPECT_EQ(allocate_layer_buffer(buffer, w, h), BufferError::None);
        std::copy(pixels.begin(), pixels.end(), reinterpret_cast<uint32_t*>(buffer.data()));
    }
    Surface view() const { return buffer.picture(); }
    uint32_t at(int x, int y) const { return view().row32(y)[x]; }
};

TEST(Scalers, NearestTakesTheSourcePixelOfEachStep) {
    Picture source(2, 2, {0x11, 0x22, 0x33, 0x44});
    Picture dest(5, 3, {});
    scale_nearest(source.view(), 0, 0, 2, 2, dest.view(), nullptr);
    // Steps of 2 × 65536 / 5 = 26214 and 2 × 65536 / 3 = 43690: columns 0 0 0 1 1, rows 0 0 1.
    const uint32_t want[3][5] = {{0x11, 0x11, 0x11, 0x22, 0x22},
                                 {0x11, 0x11, 0x11, 0x22, 0x22},
                                 {0x33, 0x33, 0x33, 0x44, 0x44}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dest.at(x, y), want[y][x]) << x << ", " << y;

    // A source rectangle reaching past the picture: what lies outside is zero.
    scale_nearest(source.view(), 1, 1, 2, 2, dest.view(), nullptr);
    EXPECT_EQ(dest.at(0, 0), 0x44u);
    EXPECT_EQ(dest.at(4, 0), 0u);
    EXPECT_EQ(dest.at(0, 2), 0u);
}

TEST(Scalers, SharpeningTable) {
    Sharpening t = make_sharpening();
    // clamp(trunc((f − 128) × 1.25 + 128), 0, 255)
    for (auto [f, want] : {std::pair{0, 0},
                           {20, 0},
                           {25, 0},
                           {26, 0},
                           {27, 1},
                           {100, 93},
                           {128, 128},
                           {200, 218},
                           {229, 254},
                           {230, 255},
                           {255, 255}})
        EXPECT_EQ(t[size_t(f)], want) << f;
}

TEST(Scalers, BilinearSamplesTheEdgesExactlyAndBlendsBetween) {
    // Blue bytes 0 and 200 on the top row, 100 and 40 below.
    Picture source(2, 2, {0, 200, 100, 40});
    Picture dest(3, 3, {});
    Sharpening sharpen = make_sharpening();
    for (bool sharpen_vertical : {true, false}) {
        scale_bilinear(source.view(), dest.view(), sharpen, sharpen_vertical, nullptr);
        // Positions 0, 128, 256 in 1/256 pixel: the corners exactly, weight t[128] = 128 between.
        EXPECT_EQ(dest.at(0, 0), 0u);
        EXPECT_EQ(dest.at(2, 0), 200u);
        EXPECT_EQ(dest.at(0, 2), 100u);
        EXPECT_EQ(dest.at(2, 2), 40u);
        EXPECT_EQ(dest.at(1, 0), 100u); // (0 × 128 + 200 × 128) >> 8
        EXPECT_EQ(dest.at(1, 2), 70u);  // (100 + 40) / 2
        EXPECT_EQ(dest.at(1, 1), 85u);  // (100 × 128 + 70 × 128) >> 8
    }
    // A weight the sharpening changes: 4 columns from 2 give positions 0, 85, 170, 256.
    Picture wide(4, 1, {});
    Picture row(2, 1, {0, 255});
    scale_bilinear(row.view(), wide.view(), sharpen, true, nullptr);
    EXPECT_EQ(wide.at(1, 0), uint32_t(255 * sharpen[85] >> 8));
    EXPECT_EQ(wide.at(2, 0), uint32_t(255 * sharpen[170] >> 8));
}

} // namespace
} // namespace qelmar::graphics
