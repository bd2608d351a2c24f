// The scalers of the layer operations: bilinear on a rectangle, bicubic, supersampled bilinear
// and Lanczos. Expected values are worked out from the kernels and positions by hand.
#include <gtest/gtest.h>

#include "graphics/operations/scaling.h"
#include "picture.h"

namespace qelmar::graphics {
namespace {

using test::grey;
using test::Picture;

// A row of blue bytes, the other bytes 0.
Picture blue_row(std::initializer_list<uint32_t> blues) {
    return Picture(int(blues.size()), 1, blues);
}

std::vector<uint32_t> row(const Picture& p) {
    std::vector<uint32_t> out;
    for (int x = 0; x < p.width(); ++x) out.push_back(p.at(x, 0));
    return out;
}

TEST(Bilinear, ARectangleInHundredthsOfAPixel) {
    // From the centre of pixel 0.5 to 1.5: positions 128, 256 and 384 in 1/256 pixel.
    const Picture source = blue_row({0, 100, 200});
    Picture dest(3, 1);
    scale_bilinear(source.view(), {50, 0, 150, 0}, 300, 100, dest.view(), make_sharpening(),
                   true, nullptr);
    EXPECT_EQ(row(dest), (std::vector<uint32_t>{50, 100, 150}));
    // Starting a pixel left of the picture: that column is 0.
    scale_bilinear(source.view(), {-100, 0, 100, 0}, 300, 100, dest.view(), make_sharpening(),
                   true, nullptr);
    EXPECT_EQ(row(dest), (std::vector<uint32_t>{0, 0, 100}));
}

TEST(Bicubic, TheTabulatedKernel) {
    // Two pixels to three: the middle one at f = 128 weighs the taps (clamped at the edges)
    // K(1.5) = −32, K(0.5) = 160, 160, −32: (160 × 160 − 32 × 160) × 256 >> 16 = 80.
    const Picture two = blue_row({0, 160});
    Picture three(3, 1);
    scale_bicubic(two.view(), {0, 0, 100, 0}, 300, 100, three.view(), nullptr);
    EXPECT_EQ(row(three), (std::vector<uint32_t>{0, 80, 160}));
    // Three to five: the overshoot below 0 is clamped. Column 1: (−32 + 160) × 200 × 256 >> 16
    // = 100; column 3: −32 × 200 × 256 >> 16 = −25, so 0.
    const Picture step = blue_row({200, 0, 0});
    Picture five(5, 1);
    scale_bicubic(step.view(), {0, 0, 200, 0}, 500, 100, five.view(), nullptr);
    EXPECT_EQ(row(five), (std::vector<uint32_t>{200, 100, 0, 0, 0}));
    // The same size copies.
    const Picture random = Picture::random(5, 4, 1);
    Picture same(5, 4);
    scale_bicubic(random.view(), {0, 0, 400, 300}, 500, 400, same.view(), nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(same.at(x, y), random.at(x, y));
}

TEST(Supersampled, TwoSubColumnsAndTwoSubRowsAPixel) {
    // Two pixels to two: sub-column positions 256 k × 100 / 300 = 0, 85, 170, 256; the
    // horizontal weights sharpened to t[85] = 74 and t[170] = 180; the last one lands on pixel 1
    // whose neighbour weighs nothing. Pixel 0: (0 + ⌊200 × 74 / 256⌋ + 1) >> 1 = 29. Pixel 1:
    // (⌊200 × 180 / 256⌋ + 200 + 1) >> 1 = 170.
    const Picture source = blue_row({0, 200});
    Picture dest(2, 1);
    scale_supersampled(source.view(), {0, 0, 100, 0}, dest.view(), make_sharpening(), nullptr);
    EXPECT_EQ(row(dest), (std::vector<uint32_t>{29, 170}));
    // A rectangle starting left of the picture: the sub-columns there make the pixel 0.
    scale_supersampled(source.view(), {-100, 0, 100, 0}, dest.view(), make_sharpening(), nullptr);
    EXPECT_EQ(dest.at(0, 0), 0u);
}

TEST(Lanczos, EnlargementsAndTheSameSizeKeepTheirLevels) {
    // Two pixels to three: the middle one weighs both equally, whatever the weight.
    const Picture two = blue_row({grey(0x20), grey(0x60)});
    Picture three(3, 1);
    ASSERT_TRUE(scale_lanczos(two.view(), three.view()));
    EXPECT_EQ(row(three), (std::vector<uint32_t>{grey(0x20), grey(0x40), grey(0x60)}));
    // The same size copies every byte (a sum divided by 1 + Σw would darken them).
    const Picture random = Picture::random(6, 5, 2);
    Picture same(6, 5);
    ASSERT_TRUE(scale_lanczos(random.view(), same.view()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(same.at(x, y), random.at(x, y)) << x << ", " << y;
    // One pixel to five, a flat picture to a smaller one and to a single pixel: flat results.
    const Picture one(1, 1, {grey(0x77)});
    Picture five(5, 1);
    ASSERT_TRUE(scale_lanczos(one.view(), five.view()));
    EXPECT_EQ(row(five), std::vector<uint32_t>(5, grey(0x77)));
    Picture flat(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) flat.set(x, y, grey(0x33));
    for (auto [w, h] : {std::pair{3, 2}, {1, 1}}) {
        Picture small(w, h);
        ASSERT_TRUE(scale_lanczos(flat.view(), small.view()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(small.at(x, y), grey(0x33)) << w << " x " << h;
    }
}

} // namespace
} // namespace qelmar::graphics
