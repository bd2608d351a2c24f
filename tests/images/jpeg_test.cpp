// JPEG pictures into a layer's picture.
#include <gtest/gtest.h>

#include "graphics/images/jpeg.h"
#include "graphics/images/load.h"
#include "images/image_files.h"
#include "images/pictures.h"
#include "resources/files.h"

namespace qelmar::images {
namespace {

using test::encode_jpeg;
using test::pixels_of;

// The plain decode as the layer's pixels should hold it.
std::vector<uint32_t> expected_pixels(std::span<const uint8_t> file) {
    // Turns libjpeg's samples into opaque 0xAARRGGBB. For grey the offsets fall to 0, so one
    // sample fills red, green and blue: 100 becomes 0xFF646464.
    int components = 0;
    auto samples = test::plain_jpeg_decode(file, components);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < samples.size(); i += size_t(components)) {
        uint8_t r = samples[i], g = samples[i + (components == 3 ? 1 : 0)],
                b = samples[i + (components == 3 ? 2 : 0)];
        out.push_back(0xFF000000 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }
    return out;
}

// Sample = x·5 + y·3 + c·70, wrapping at 256; the channel offset keeps red, green and blue apart.
std::vector<uint8_t> gradient(int width, int height, int components) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) samples.push_back(uint8_t(x * 5 + y * 3 + c * 70));
    return samples;
}

// JPEG is lossy, so the decoder is checked against libjpeg's own decode of the same file, not
// against the source gradient.
TEST(Jpeg, ColourGreyAndProgressiveFilesMatchLibjpegsOwnDecode) {
    struct Case {
        const char* what;
        int width, height, components;
        bool progressive;
    } cases[] = {
        {"colour", 37, 21, 3, false},
        {"grey", 40, 16, 1, false},
        {"progressive", 33, 35, 3, true},
    };
    for (const auto& c : cases) {
        auto file = encode_jpeg(c.width, c.height, c.components,
                                gradient(c.width, c.height, c.components), 85, c.progressive);
        LayerPicture picture;
        // Set beforehand so the test shows the decode clears it.
        picture.alpha = true;
        ASSERT_TRUE(decode_image(file, resources::kTypeJpg, picture).ok()) << c.what;
        EXPECT_EQ(picture.pixels.width(), c.width);
        EXPECT_EQ(pixels_of(picture), expected_pixels(file)) << c.what;
        EXPECT_FALSE(picture.alpha);
    }
}

TEST(Jpeg, AGreyFileGivesGreyOpaquePixels) {
    // An 8 × 8 block of grey 100 at quality 100 is expected back exactly as 0x64 in each colour
    // channel.
    auto file = encode_jpeg(8, 8, 1, std::vector<uint8_t>(64, 100), 100);
    LayerPicture picture;
    ASSERT_TRUE(decode_image(file, resources::kTypeJpg, picture).ok());
    for (uint32_t p : pixels_of(picture)) EXPECT_EQ(p, 0xFF646464u);
}

TEST(Jpeg, SizesAndBrokenFilesGiveTheirReports) {
    LayerPicture picture;
    // 8193 in either dimension gives 100091, the same code the PNG and GIF tests expect.
    EXPECT_EQ(decode_image(encode_jpeg(8193, 1, 1, std::vector<uint8_t>(8193)), resources::kTypeJpg,
                           picture)
                  .code,
              100091);
    EXPECT_EQ(decode_image(encode_jpeg(1, 8193, 1, std::vector<uint8_t>(8193)), resources::kTypeJpg,
                           picture)
                  .code,
              100091);

    auto good = encode_jpeg(64, 64, 3, gradient(64, 64, 3));
    std::vector<uint8_t> not_jpeg = {'B', 'M', 0, 0};
    // An empty span, a file starting with "BM" and the first 100 bytes of a good file are all
    // expected to fail with 100210.
    for (std::span<const uint8_t> file :
         {std::span<const uint8_t>{}, std::span<const uint8_t>(not_jpeg),
          std::span<const uint8_t>(good).first(100)}) {
        ImageStatus status = decode_image(file, resources::kTypeJpg, picture);
        EXPECT_TRUE(status.failed) << file.size();
        EXPECT_EQ(status.code, 100210) << file.size();
    }
    // A file cut inside its pixel data is only a warning to libjpeg: the rest comes out grey.
    EXPECT_TRUE(
        decode_image(std::span(good).first(good.size() / 2), resources::kTypeJpg, picture).ok());
}

// One decoder runs read_header then decode for each file; the 30-byte broken file in between must
// not disturb the next read, and the second file differs in size and component count.
TEST(Jpeg, OneDecoderReadsStreamAfterStreamAndRecoversFromErrors) {
    auto first = encode_jpeg(5, 4, 3, gradient(5, 4, 3));
    auto second = encode_jpeg(3, 2, 1, gradient(3, 2, 1));
    std::vector<uint8_t> broken(first.begin(), first.begin() + 30);
    JpegDecoder decoder;
    for (const auto* file : {&first, &broken, &second, &first}) {
        int code = decoder.read_header(*file);
        if (file == &broken) {
            EXPECT_EQ(code, 100210);
            continue;
        }
        ASSERT_EQ(code, 0);
        PixelBuffer buffer;
        // The buffer is sized from the header's width and height before decode writes into its
        // surface.
        ASSERT_EQ(buffer.allocate(decoder.width(), decoder.height()), Allocation::Ok);
        ASSERT_EQ(decoder.decode(buffer.surface()), 0);
        LayerPicture picture;
        picture.pixels = std::move(buffer);
        EXPECT_EQ(pixels_of(picture), expected_pixels(*file));
    }
}

} // namespace
} // namespace qelmar::images
