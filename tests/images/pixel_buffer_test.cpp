// The layer's pixel buffer and the normalisation of transparent pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "common/sjis.h"
#include "graphics/images/pixel_buffer.h"

namespace qelmar::images {
namespace {

TEST(PixelBuffer, HoldsASpareRowAndFourSpareBytesThatAreZero) {
    struct Case {
        int width, height;
        // e.g. 3 × 2 gives 12·3 + 4 = 40, and 0 × 5 gives just the 4 spare bytes.
        size_t bytes; // width * 4 * (height + 1) + 4
    } cases[] = {{3, 2, 40}, {1, 1, 12}, {8192, 1, 65540}, {0, 5, 4}};
    PixelBuffer buffer;
    for (const auto& c : cases) {
        // Dirty the old bytes first: the spare part must still come out zero.
        if (buffer.has_pixels()) std::memset(buffer.surface().pixels, 0xEE, buffer.byte_size());
        ASSERT_EQ(buffer.allocate(c.width, c.height), Allocation::Ok) << c.width;
        EXPECT_EQ(buffer.byte_size(), c.bytes);
        Surface s = buffer.surface();
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.stride, c.width * 4);
        size_t picture = size_t(c.width) * 4 * size_t(c.height);
        // Only bytes past the picture are checked: the spare row and the four trailing bytes.
        for (size_t i = picture; i < c.bytes; ++i) ASSERT_EQ(s.pixels[i], 0) << i;
    }
}

TEST(PixelBuffer, WidthAbove8192IsRefusedWithTheSizeMessage) {
    PixelBuffer buffer;
    ASSERT_EQ(buffer.allocate(4, 4), Allocation::Ok);
    // The failed allocation also drops the 4 × 4 buffer held before it.
    EXPECT_EQ(buffer.allocate(8193, 2), Allocation::TooWide);
    EXPECT_FALSE(buffer.has_pixels()); // the layer keeps no buffer
    EXPECT_EQ(buffer.width(), 0);

    // The message box text is Shift JIS and quotes the requested width and height.
    ImageStatus status = allocation_failure(Allocation::TooWide, 8193, 2, false);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.code, 100010);
    ASSERT_EQ(status.message_boxes.size(), 1u);
    EXPECT_EQ(sjis_to_utf8(status.message_boxes[0]), "ＣＧサイズが大きすぎます。X=8193, Y=2");
    // A failed allocation reports 100010 for a named picture, 104030 otherwise.
    EXPECT_EQ(allocation_failure(Allocation::OutOfMemory, 5, 5, true).code, 100010);
    EXPECT_EQ(allocation_failure(Allocation::OutOfMemory, 5, 5, false).code, 104030);
    EXPECT_TRUE(allocation_failure(Allocation::OutOfMemory, 5, 5, false).message_boxes.empty());
}

// After the move the source holds no pixels and the target has the same bytes.
TEST(PixelBuffer, MovingHandsTheBytesOver) {
    PixelBuffer a;
    ASSERT_EQ(a.allocate(2, 2), Allocation::Ok);
    a.surface().row32(1)[1] = 0x12345678;
    PixelBuffer b = std::move(a);
    EXPECT_FALSE(a.has_pixels());
    EXPECT_EQ(b.surface().row32(1)[1], 0x12345678u);
}

TEST(NormalizeTransparent, OnlyPixelsWithAlphaZeroBecomeMidGrey) {
    // Alpha 0x00 with red and all-zero both become mid-grey; alpha 0x01 and 0x80 keep their colour
    // untouched.
    uint32_t pixels[] = {0x00FF0000, 0x01FF0000, 0xFF000000, 0x00000000, 0x80123456};
    normalize_transparent(pixels, 5);
    EXPECT_EQ(pixels[0], 0x00808080u);
    EXPECT_EQ(pixels[1], 0x01FF0000u);
    EXPECT_EQ(pixels[2], 0xFF000000u);
    EXPECT_EQ(pixels[3], 0x00808080u);
    EXPECT_EQ(pixels[4], 0x80123456u);
}

} // namespace
} // namespace qelmar::images
