// Windows bitmaps into a layer's picture.
#include <gtest/gtest.h>

#include <functional>

#include "common/byte_writer.h"
#include "graphics/images/load.h"
#include "images/pictures.h"
#include "resources/files.h"

namespace qelmar::images {
namespace {

using test::pixels_of;

// Holds one bitmap file: the header fields the tests vary, plus the raw rows exactly as they are
// written.
struct Bmp {
    int32_t width, height;
    uint16_t bit_count;
    std::vector<uint8_t> stored_rows;   // as stored: bottom-up, padded
    std::vector<uint32_t> palette = {}; // blue, green, red, reserved (little-endian words)
    uint32_t colours_used = 0;
    uint32_t compression = 0;
};

// Writes a 14-byte file header and a 40-byte info header, so pixel data starts at 54 plus 4 bytes
// per palette entry. The broken-file cases patch this layout at byte offsets 10 (data offset), 18
// (width), 22 (height), 28 (bit count), 30 (compression) and 46 (colours used).
std::vector<uint8_t> write_bmp(const Bmp& b) {
    ByteWriter w;
    uint32_t offset = 54 + uint32_t(b.palette.size()) * 4;
    w.text("BM");
    // The file size is the data offset plus the row bytes. For a 3 × 2 24-bit picture that is 54 +
    // 24 = 78.
    w.u32(offset + uint32_t(b.stored_rows.size()));
    w.u32(0);
    w.u32(offset);
    w.u32(40);
    w.i32(b.width);
    w.i32(b.height);
    w.u16(1);
    w.u16(b.bit_count);
    w.u32(b.compression);
    w.u32(uint32_t(b.stored_rows.size()));
    w.u32(0);
    w.u32(0);
    w.u32(b.colours_used);
    w.u32(0);
    for (uint32_t entry : b.palette) w.u32(entry);
    w.bytes(b.stored_rows);
    return std::move(w.data());
}

ImageStatus decode(const Bmp& bmp, LayerPicture& picture) {
    return decode_image(write_bmp(bmp), resources::kTypeBmp, picture);
}

TEST(Bmp, TwentyFourBitRowsArePaddedAndStoredBottomUp) {
    // Top row red, green, blue; bottom row white, black, grey. Rows of 9 bytes padded to 12.
    Bmp bmp{3, 2, 24, {0xFF, 0xFF, 0xFF, 0, 0,    0, 0x40, 0x50, 0x60, 0xAA, 0xAA, 0xAA,
                       0,    0,    0xFF, 0, 0xFF, 0, 0xFF, 0,    0,    0xAA, 0xAA, 0xAA}};
    LayerPicture picture;
    // Alpha is set to true first, so reading false afterwards shows that a 24-bit decode clears
    // it.
    picture.alpha = true;
    ASSERT_TRUE(decode(bmp, picture).ok());
    EXPECT_FALSE(picture.alpha);
    // The stored bytes are blue, green, red. The bottom row's 40 50 60 therefore becomes
    // 0xFF605040.
    EXPECT_EQ(pixels_of(picture), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                         0xFFFFFFFF, 0xFF000000, 0xFF605040}));
}

// Each palette word is read as blue, green, red, reserved, and the reserved byte comes back as
// alpha 0xFF. For example, 0x00112233 becomes 0xFF112233.
TEST(Bmp, PaletteIndicesOfOneFourAndEightBits) {
    std::vector<uint32_t> palette = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
    // Opaque palette colours; an index past the palette is opaque black.
    uint32_t c0 = 0xFF112233, c1 = 0xFF445566, c2 = 0xFF778899, c3 = 0xFFAABBCC;
    struct Case {
        uint16_t bits;
        uint32_t colours_used;
        std::vector<uint8_t> stored_rows; // one row of 10 pixels
        std::vector<uint32_t> expected;
    } cases[] = {
        {1, 2, {0b10110000, 0b01000000, 0, 0}, {c1, c0, c1, c1, c0, c0, c0, c0, c0, c1}},
        {4,
         4,
         {0x01, 0x23, 0x30, 0x21, 0x9F, 0, 0, 0},
         {c0, c1, c2, c3, c3, c0, c2, c1, 0xFF000000, 0xFF000000}},
        {8,
         4,
         {3, 2, 1, 0, 200, 3, 3, 3, 3, 3, 0, 0},
         {c3, c2, c1, c0, 0xFF000000, c3, c3, c3, c3, c3}},
    };
    for (const auto& c : cases) {
        Bmp bmp{10, 1, c.bits, c.stored_rows, palette, c.colours_used};
        LayerPicture picture;
        ASSERT_TRUE(decode(bmp, picture).ok()) << c.bits;
        EXPECT_EQ(pixels_of(picture), c.expected) << c.bits;
        EXPECT_FALSE(picture.alpha);
    }
}

// The four bytes are blue, green, red, alpha: 10 20 30 40 gives 0x40302010. The pixel with alpha 0
// comes back as 0x00808080, not its stored colour.
TEST(Bmp, ThirtyTwoBitPixelsKeepTheirAlpha) {
    Bmp bmp{2, 1, 32, {0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x00}};
    LayerPicture picture;
    ASSERT_TRUE(decode(bmp, picture).ok());
    EXPECT_TRUE(picture.alpha);
    EXPECT_EQ(pixels_of(picture), (std::vector<uint32_t>{0x40302010, 0x00808080}));
}

// A 16-bit file still decodes as ok, but every pixel is 0x00808080.
TEST(Bmp, OtherBitCountsGiveABlankPicture) {
    Bmp bmp{2, 2, 16, std::vector<uint8_t>(8, 0x77)};
    LayerPicture picture;
    ASSERT_TRUE(decode(bmp, picture).ok());
    EXPECT_EQ(pixels_of(picture), std::vector<uint32_t>(4, 0x00808080));
}

TEST(Bmp, BrokenFilesGiveTheirReports) {
    // Two rows of 6 bytes, each padded to 8, give 16 row bytes. Each case changes one copy of this
    // file.
    Bmp good{2, 2, 24, std::vector<uint8_t>(16, 0x33)};
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        int code;
    } cases[] = {
        {"not BM", [](auto& f) { f[1] = 'A'; }, 100070},
        {"cut inside the headers", [](auto& f) { f.resize(30); }, 100070},
        {"data offset 10", [](auto& f) { store_le32(f.data() + 10, 10); }, 100080},
        {"width 8193", [](auto& f) { store_le32(f.data() + 18, 8193); }, 100091},
        {"height 8193", [](auto& f) { store_le32(f.data() + 22, 8193); }, 100091},
        {"negative width", [](auto& f) { store_le32(f.data() + 18, uint32_t(-2)); }, 100091},
        {"top-down", [](auto& f) { store_le32(f.data() + 22, uint32_t(-2)); }, 100092},
        {"rows cut short", [](auto& f) { f.pop_back(); }, 100080},
        {"data offset past the end", [](auto& f) { store_le32(f.data() + 10, 1000); }, 100080},
        {"compressed palette", [](auto& f) { f[28] = 8, f[30] = 1; }, 100090},
    };
    for (const auto& c : cases) {
        auto file = write_bmp(good);
        c.change(file);
        LayerPicture picture;
        ImageStatus status = decode_image(file, resources::kTypeBmp, picture);
        EXPECT_TRUE(status.failed) << c.what;
        EXPECT_EQ(status.code, c.code) << c.what;
    }
    // The palette must lie inside the file as well.
    Bmp paletted{4, 1, 8, {0, 0, 0, 0}, {0x00FFFFFF}, 1};
    LayerPicture picture;
    EXPECT_TRUE(decode(paletted, picture).ok());
    auto file = write_bmp(paletted);
    store_le32(file.data() + 46, 4); // four colours: the palette would run past the end
    EXPECT_EQ(decode_image(file, resources::kTypeBmp, picture).code, 100080);
}

} // namespace
} // namespace qelmar::images
