// PNG pictures into a layer's picture.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>

#include "graphics/images/load.h"
#include "images/image_files.h"
#include "images/pictures.h"
#include "resources/files.h"

namespace qelmar::images {
namespace {

using test::encode_png;
using test::pixels_of;
using test::PngOptions;

// Builds 0xFFRRGGBB, the form the decoder's pixels are compared in.
uint32_t opaque(int r, int g, int b) {
    return 0xFF000000 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
uint32_t grey(int v) {
    return opaque(v, v, v);
}

TEST(Png, EveryColourTypeBecomesBlueGreenRedAlpha) {
    // Notable cases: 1-bit grey 0b01 gives 0 and 255; 4-bit 0x3 and 0xF scale by 17 to 0x33 and
    // 0xFF; 2-bit palette indices 0 and 1 meet alphas 0 and 0x40; 16-bit samples keep their high
    // byte (0x1234 gives 0x12); partial alpha stays beside its colour. With tRNS the pixels turn
    // transparent but alpha stays false.
    struct Case {
        const char* what;
        int colour_type, bit_depth;
        std::vector<uint8_t> samples; // one row of two pixels
        PngOptions options;
        std::vector<uint32_t> expected;
        bool alpha;
    } cases[] = {
        {"rgb",
         PNG_COLOR_TYPE_RGB,
         8,
         {10, 20, 30, 40, 50, 60},
         {},
         {opaque(10, 20, 30), opaque(40, 50, 60)},
         false},
        {"rgba",
         PNG_COLOR_TYPE_RGBA,
         8,
         {10, 20, 30, 128, 40, 50, 60, 0},
         {},
         {0x800A141E, 0x00808080},
         true},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, {7, 250}, {}, {grey(7), grey(250)}, false},
        {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, {0b01000000}, {}, {grey(0), grey(255)}, false},
        {"grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4, {0x3F}, {}, {grey(0x33), grey(0xFF)}, false},
        {"grey and alpha",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         {9, 200, 9, 0},
         {},
         {0xC8090909, 0x00808080},
         true},
        {"palette with transparency",
         PNG_COLOR_TYPE_PALETTE,
         2,
         {0b00011000},
         {.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9}, .transparency = {0, 0x40}},
         {0x00808080, 0x40040506},
         false},
        {"grey with a transparent value",
         PNG_COLOR_TYPE_GRAY,
         8,
         {5, 6},
         {.transparency = {5}},
         {0x00808080, grey(6)},
         false},
        {"rgb, 16 bits",
         PNG_COLOR_TYPE_RGB,
         16,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0xFF, 0x80, 0x80},
         {},
         {opaque(0x12, 0x56, 0x9A), opaque(0xFF, 0x00, 0x80)},
         false},
        {"rgba, 16 bits",
         PNG_COLOR_TYPE_RGBA,
         16,
         {1, 0, 2, 0, 3, 0, 0x7F, 0xFF, 1, 0, 2, 0, 3, 0, 0, 0xFF},
         {},
         {0x7F010203, 0x00808080},
         true},
    };
    for (const auto& c : cases) {
        LayerPicture picture;
        // Starting from the opposite value proves the decode sets the flag rather than leaving it.
        picture.alpha = !c.alpha;
        auto file = encode_png(2, 1, c.colour_type, c.bit_depth, c.samples, c.options);
        ASSERT_TRUE(decode_image(file, resources::kTypePng, picture).ok()) << c.what;
        EXPECT_EQ(pixels_of(picture), c.expected) << c.what;
        EXPECT_EQ(picture.alpha, c.alpha) << c.what;
    }
}

TEST(Png, InterlacedRowsArriveInTheirPlaces) {
    // Every third pixel is fully transparent, so that normalisation meets every pass.
    const int width = 13, height = 11;
    std::vector<uint8_t> samples;
    std::vector<uint32_t> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t r = uint8_t(x * 19), g = uint8_t(y * 23), b = uint8_t(x * y);
            // Alpha is 0 wherever (x + y) % 3 == 0, so transparent pixels fall on rows and columns
            // of every Adam7 pass.
            uint8_t a = (x + y) % 3 ? 255 : 0;
            samples.insert(samples.end(), {r, g, b, a});
            expected.push_back(a ? opaque(r, g, b) : 0x00808080);
        }
    }
    LayerPicture picture;
    // 13 × 11 is not a multiple of 8, so some passes carry partial rows and columns.
    auto file = encode_png(width, height, PNG_COLOR_TYPE_RGBA, 8, samples, {.interlaced = true});
    ASSERT_TRUE(decode_image(file, resources::kTypePng, picture).ok());
    EXPECT_EQ(pixels_of(picture), expected);
}

TEST(Png, AGammaChunkIsCorrectedForAScreenGammaOf22) {
    std::vector<uint8_t> samples = {0, 64, 128, 200, 255};
    for (double file_gamma : {1.0, 1 / 2.2}) {
        std::vector<uint32_t> expected;
        for (uint8_t v : samples) {
            // The picture's values are raised to 1 / (file gamma * 2.2).
            double corrected = 255 * std::pow(v / 255.0, 1 / (file_gamma * 2.2));
            expected.push_back(grey(int(std::floor(corrected + 0.5))));
        }
        LayerPicture picture;
        auto file = encode_png(5, 1, PNG_COLOR_TYPE_GRAY, 8, samples, {.gamma = file_gamma});
        ASSERT_TRUE(decode_image(file, resources::kTypePng, picture).ok());
        EXPECT_EQ(pixels_of(picture), expected) << file_gamma;
    }
}

TEST(Png, SizesAndBrokenFilesGiveTheirReports) {
    // One buffer of 8193 RGB samples is long enough for each of the three single-row or
    // single-column files below.
    std::vector<uint8_t> row(8193 * 3, 0x55);
    LayerPicture picture;
    EXPECT_TRUE(
        decode_image(encode_png(8192, 1, PNG_COLOR_TYPE_RGB, 8, row), resources::kTypePng, picture)
            .ok());
    EXPECT_EQ(
        decode_image(encode_png(8193, 1, PNG_COLOR_TYPE_RGB, 8, row), resources::kTypePng, picture)
            .code,
        100091);
    EXPECT_EQ(
        decode_image(encode_png(1, 8193, PNG_COLOR_TYPE_GRAY, 8, row), resources::kTypePng, picture)
            .code,
        100091);

    std::vector<uint8_t> samples(64 * 64 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 / 3);
    auto good = encode_png(64, 64, PNG_COLOR_TYPE_RGB, 8, samples, {.compression = 1});
    std::vector<std::vector<uint8_t>> broken = {
        {},                                             // empty
        {good.begin(), good.begin() + 40},              // inside the header
        {good.begin(), good.begin() + good.size() / 2}, // inside the pixel data
        {'G', 'I', 'F', '8', '9', 'a'},                 // not a PNG
    };
    broken.push_back(good);
    broken.back()[good.size() / 2] ^= 0xFF; // damaged pixel data (its checksum fails)
    // Empty, truncated, foreign and checksum-damaged files all fail with the same code, 100200.
    for (size_t i = 0; i < broken.size(); ++i) {
        ImageStatus status = decode_image(broken[i], resources::kTypePng, picture);
        EXPECT_TRUE(status.failed) << i;
        EXPECT_EQ(status.code, 100200) << i;
    }
}

} // namespace
} // namespace qelmar::images
