// GIF pictures and their frame lists.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/images/load.h"
#include "images/image_files.h"
#include "images/pictures.h"
#include "resources/files.h"

namespace qelmar::images {
namespace {

using test::encode_gif;
using test::GifControl;
using test::GifFrameSpec;
using test::pixels_of;

// The value every pixel with alpha zero should hold after decoding (transparent mid-grey, as
// normalize_transparent leaves it), including screen pixels no frame covers.
constexpr uint32_t kClear = 0x00808080;

// Four colours: black, red, green, blue.
const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
// kPalette's four entries as opaque 0xAARRGGBB, indexed by the same palette index.
const uint32_t kColours[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};

// Row-major indices (x + 2y) % 4, so each row is shifted two entries from the one above and all
// four colours appear; e.g. (3, 1) gives (3 + 2) % 4 = 1, red.
std::vector<uint8_t> indices(int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(uint8_t((x + 2 * y) % 4));
    return out;
}

// Passes the GIF type code directly, so no file lookup or probing is involved.
ImageStatus decode(const std::vector<uint8_t>& file, LayerPicture& picture) {
    return decode_image(file, resources::kTypeGif, picture);
}

TEST(Gif, TheFirstFrameIsDrawnAtItsPlaceAndTheRestIsTransparent) {
    // A 5 x 4 frame at (10, 20) on a 40 x 30 screen, one reaching past the screen, one outside.
    struct Case {
        // (10, 20) lies fully inside; (37, 28) covers x 37–41 and y 28–31, so only 3 × 2 of it
        // reaches the 40 × 30 screen; (50, 5) starts past the right edge and shows nothing.
        int left, top;
    } cases[] = {{10, 20}, {37, 28}, {50, 5}};
    for (const auto& c : cases) {
        auto frame = indices(5, 4);
        auto file = encode_gif(40, 30, kPalette, {{c.left, c.top, 5, 4, frame}});
        LayerPicture picture;
        ASSERT_TRUE(decode(file, picture).ok()) << c.left;
        ASSERT_EQ(picture.pixels.width(), 40);
        ASSERT_EQ(picture.pixels.height(), 30);
        auto pixels = pixels_of(picture);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Screen coordinates turned into frame coordinates; anything outside the 5 × 4
                // frame, clipped or never covered, must be kClear.
                int fx = x - c.left, fy = y - c.top;
                bool inside = fx >= 0 && fx < 5 && fy >= 0 && fy < 4;
                uint32_t expected = inside ? kColours[frame[size_t(fy * 5 + fx)]] : kClear;
                ASSERT_EQ(pixels[size_t(y * 40 + x)], expected) << x << "," << y;
            }
        }
        // No graphic control extension is written, so the picture's alpha flag stays off even
        // though uncovered pixels are transparent.
        EXPECT_FALSE(picture.alpha);
    }
}

TEST(Gif, EveryFrameGoesIntoTheFrameListWithItsControls) {
    // Two RGB entries used as frame 1's local colour table.
    const std::vector<uint8_t> local = {1, 2, 3, 4, 5, 6};
    std::vector<GifFrameSpec> frames = {
        {0, 0, 6, 5, indices(6, 5), {}, false, GifControl{2, 7, 3}},
        {1, 2, 4, 3, indices(4, 3), local}, // no control of its own: the last one goes on
        {0, 0, 3, 11, indices(3, 11), {}, true, GifControl{1, 250, -1}},
    };
    // The loop count 5 goes into an application extension, and each frame in the list is expected
    // to carry it.
    auto file = encode_gif(6, 11, kPalette, frames, 5);
    LayerPicture picture;
    ASSERT_TRUE(decode(file, picture).ok());
    ASSERT_TRUE(picture.gif_frames);
    auto list = picture.gif_frames->frames();
    ASSERT_EQ(list.size(), 3u);
    // Frame 1 repeats frame 0's control values (2, 1, 7, 3) because it has no control of its own;
    // frame 2's index of -1 is written as 0 with the flag clear, so it expects transparent 0 and
    // index 0.
    struct Expected {
        int left, top, width, height, disposal, transparent, delay, index;
    } expected[] = {
        {0, 0, 6, 5, 2, 1, 7, 3}, {1, 2, 4, 3, 2, 1, 7, 3}, {0, 0, 3, 11, 1, 0, 250, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const GifFrame& f = list[i];
        const Expected& e = expected[i];
        EXPECT_EQ(f.left, e.left) << i;
        EXPECT_EQ(f.top, e.top) << i;
        EXPECT_EQ(f.width, e.width) << i;
        EXPECT_EQ(f.height, e.height) << i;
        EXPECT_EQ(f.disposal, e.disposal) << i;
        EXPECT_EQ(f.transparent, e.transparent) << i;
        EXPECT_EQ(f.delay, e.delay) << i;
        EXPECT_EQ(f.transparent_index, e.index) << i;
        EXPECT_EQ(f.loop_count, 5) << i;
        EXPECT_EQ(f.indices, frames[i].indices) << i; // the interlaced frame back in row order
    }
    // Only the leading bytes are compared, since the stored palette may be longer: 12 bytes are
    // the four global entries, while frame 1 gets its two local ones.
    EXPECT_EQ(std::vector<uint8_t>(list[0].palette.begin(), list[0].palette.begin() + 12),
              kPalette);
    EXPECT_EQ(std::vector<uint8_t>(list[1].palette.begin(), list[1].palette.begin() + 6), local);
    // The first frame's transparent colour is transparent in the picture; the last control read
    // had no transparency, so the picture has no alpha.
    auto pixels = pixels_of(picture);
    // Frame 0 is 6 × 5 at (0, 0) on a 6-wide screen, so the first 30 screen pixels are its pixels
    // in order; index 3, its transparent colour, must come out as kClear.
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(pixels[i], frames[0].indices[i] == 3 ? kClear : kColours[frames[0].indices[i]]);
    EXPECT_FALSE(picture.alpha);

    // A later load reuses the list.
    ASSERT_TRUE(decode(encode_gif(2, 2, kPalette,
                                  {{0, 0, 2, 2, indices(2, 2), {}, false, GifControl{0, 0, 1}}}),
                       picture)
                    .ok());
    // The reused list is emptied before filling, not appended to, leaving one frame.
    EXPECT_EQ(picture.gif_frames->frames().size(), 1u);
    // The new file's control has transparent index 1, so the flag turns on in the same picture
    // that was left without alpha above.
    EXPECT_TRUE(picture.alpha);
}

TEST(Gif, TheFrameListHas8192Slots) {
    for (size_t count : {size_t(8192), size_t(8193)}) {
        // Each frame is a 1 × 1 picture of index 1 with no control extension.
        std::vector<GifFrameSpec> frames(count, GifFrameSpec{0, 0, 1, 1, {1}});
        LayerPicture picture;
        ImageStatus status = decode(encode_gif(1, 1, kPalette, frames), picture);
        // 8192 frames decode with code 0; one more fails with the same code as a broken file.
        EXPECT_EQ(status.code, count == 8192 ? 0 : 100215) << count;
    }
}

TEST(Gif, SizesAndBrokenFilesGiveTheirReports) {
    LayerPicture picture;
    // With no frames only the screen size is checked: 8192 passes, 8193 in either dimension gives
    // 100091.
    EXPECT_TRUE(decode(encode_gif(8192, 1, kPalette, {}), picture).ok());
    EXPECT_EQ(decode(encode_gif(8193, 1, kPalette, {}), picture).code, 100091);
    EXPECT_EQ(decode(encode_gif(1, 8193, kPalette, {}), picture).code, 100091);

    auto good = encode_gif(16, 16, kPalette, {{0, 0, 16, 16, indices(16, 16)}});
    // The image descriptor follows the 13-byte screen descriptor and the 12-byte palette.
    const size_t descriptor = 13 + 12;
    // Each case corrupts a copy of good. The descriptor holds separator, left, top, width and
    // height as 16-bit little-endian values, so width is at +5/+6 and height at +7/+8: writing
    // 0x21, 0x20 makes the width 0x2021 = 8225, and setting both high bytes to 0x10 makes a 4112 ×
    // 4112 frame over 256 pixels of data.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"empty", [](auto& f) { f.clear(); }},
        {"not a GIF", [](auto& f) { f[0] = 'X'; }},
        {"cut inside the pixels", [](auto& f) { f.resize(f.size() - 8); }},
        {"no trailer", [](auto& f) { f.pop_back(); }},
        {"unknown block", [](auto& f) { f.insert(f.end() - 1, 0x99); }},
        {"frame wider than 8192",
         [&](auto& f) { f[descriptor + 5] = 0x21, f[descriptor + 6] = 0x20; }},
        {"frame larger than its data",
         [&](auto& f) { f[descriptor + 6] = 0x10, f[descriptor + 8] = 0x10; }},
    };
    // Every corruption, from an empty file to a bad frame size, is expected to fail with 100215,
    // unlike an oversized screen, which gives 100091.
    for (const auto& c : cases) {
        auto file = good;
        c.change(file);
        ImageStatus status = decode(file, picture);
        EXPECT_TRUE(status.failed) << c.what;
        EXPECT_EQ(status.code, 100215) << c.what;
    }
}

} // namespace
} // namespace qelmar::images
