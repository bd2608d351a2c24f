// Frame sets: the file, loading it through the lookup, and showing frames.
#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "graphics/images/frame_set.h"
#include "graphics/images/layer_picture.h"
#include "images/image_files.h"
#include "images/pictures.h"
#include "resources/resources_fixture.h"

namespace qelmar::images {
namespace {

using test::encode_jpeg;
using test::pixels_of;

// i * seed + 40 wraps at 256. Each frame and plane gets its own seed, so their contents differ.
std::vector<uint8_t> pattern(int width, int height, int components, int seed) {
    std::vector<uint8_t> out;
    for (int i = 0; i < width * height * components; ++i) out.push_back(uint8_t(i * seed + 40));
    return out;
}

// What a frame should look like: colour from the colour stream, alpha 255 or from the alpha one.
std::vector<uint32_t> expected_frame(const std::vector<uint8_t>& colour,
                                     const std::vector<uint8_t>* alpha) {
    // The expected pixels come from decoding the same JPEG streams, not from the patterns
    // themselves, so they match the decoder's output.
    int components;
    auto rgb = test::plain_jpeg_decode(colour, components);
    // The alpha stream is decoded as well. Without one, every pixel gets alpha 255; rgb.size() / 3
    // is the pixel count.
    auto a = alpha ? test::plain_jpeg_decode(*alpha, components)
                   : std::vector<uint8_t>(rgb.size() / 3, 255);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < a.size(); ++i)
        out.push_back(uint32_t(a[i]) << 24 | uint32_t(rgb[i * 3]) << 16 |
                      uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2]);
    return out;
}

// Builds three frames of 8 × 4, 6 × 6 and 8 × 4. Each frame has a three-component colour JPEG and
// a one-component alpha JPEG.
struct FrameSetFixture : testing::Test {
    resources::GameFolder game;
    std::vector<std::vector<uint8_t>> colour, alpha;

    FrameSetFixture() {
        int sizes[][2] = {{8, 4}, {6, 6}, {8, 4}};
        for (int i = 0; i < 3; ++i) {
            auto [w, h] = sizes[i];
            colour.push_back(encode_jpeg(w, h, 3, pattern(w, h, 3, 7 + i)));
            alpha.push_back(encode_jpeg(w, h, 1, pattern(w, h, 1, 13 + i)));
        }
    }

    std::vector<uint8_t> file(uint32_t alpha_flag) const {
        std::vector<FrameStreams> frames;
        for (size_t i = 0; i < colour.size(); ++i) frames.push_back({colour[i], alpha[i]});
        // The alpha flag is the second header field. The last three fields come back as value_a,
        // value_b and value_c.
        return write_frame_set({0, alpha_flag, 11, 22, 33}, frames);
    }

    // The file is written to "anim/set.qfs" but loaded as "Anim/SET.qfs", so the lookup has to
    // find it despite the different case.
    LayerPicture load(uint32_t alpha_flag) {
        test::write_bytes(game.folder / "anim/set.qfs", file(alpha_flag));
        LayerPicture picture;
        EXPECT_TRUE(load_frame_set(game.files, "Anim/SET.qfs", picture).ok());
        return picture;
    }
};

// The offset of the first colour stream is read from byte 32. Each stream byte is XORed with the
// key entry at its position modulo 16. The alpha stream follows the colour stream directly, so its
// byte 17 uses key entry 1.
TEST_F(FrameSetFixture, StreamsAreStoredScrambled) {
    auto bytes = file(1);
    size_t offset = load_le32(bytes.data() + 32);
    for (size_t i = 0; i < 20; ++i)
        ASSERT_EQ(bytes[offset + i], colour[0][i] ^ kFrameSetScramble[i % 16]) << i;
    size_t alpha_offset = offset + colour[0].size();
    EXPECT_EQ(bytes[alpha_offset + 17], alpha[0][17] ^ kFrameSetScramble[1]);
}

TEST_F(FrameSetFixture, FramesAreClampedToTheSetAndCarryTheirAlphaPlanes) {
    LayerPicture picture = load(1);
    ASSERT_TRUE(picture.frame_set);
    const FrameSetHeader& header = picture.frame_set->header();
    EXPECT_EQ(header.frame_count, 3u);
    EXPECT_EQ(header.value_a, 11u);
    EXPECT_EQ(header.value_b, 22u);
    EXPECT_EQ(header.value_c, 33u);

    FrameSetDecoder decoder;
    struct Case {
        int64_t index;
        size_t frame;
        bool resized;
    } cases[] = {{1, 1, true}, {99, 2, true}, {-5, 0, false}, {2, 2, false}};
    for (const auto& c : cases) {
        auto shown = decoder.show(picture, c.index);
        ASSERT_TRUE(shown.status.ok()) << c.index;
        EXPECT_EQ(shown.resized, c.resized) << c.index;
        EXPECT_TRUE(picture.alpha);
        EXPECT_EQ(pixels_of(picture), expected_frame(colour[c.frame], &alpha[c.frame])) << c.index;
    }
}

TEST_F(FrameSetFixture, TheAlphaFlagDecidesAboutThePlanesAndTheLayersAlpha) {
    struct Case {
        uint32_t flag;
        bool planes, layer_alpha;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}};
    FrameSetDecoder decoder;
    for (const auto& c : cases) {
        LayerPicture picture = load(c.flag);
        // Alpha is preset to the opposite of the expected value, so the check shows that show()
        // sets it.
        picture.alpha = !c.layer_alpha;
        ASSERT_TRUE(decoder.show(picture, 0).status.ok());
        EXPECT_EQ(picture.alpha, c.layer_alpha) << c.flag;
        EXPECT_EQ(pixels_of(picture), expected_frame(colour[0], c.planes ? &alpha[0] : nullptr))
            << c.flag;
    }
}

TEST_F(FrameSetFixture, MissingAndBrokenFilesGiveTheirReports) {
    LayerPicture picture;
    EXPECT_EQ(load_frame_set(game.files, "none.qfs", picture).code, 104060);

    auto good = file(1);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"too many frames for the tables", 8, 0x40000000},
        {"a stream past the end", 32, 0xFFFFFF00},
        {"a colour stream too long", 44, 0x7FFFFFFF},
        {"an alpha stream too long", 56, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        store_le32(bytes.data() + c.at, c.value);
        test::write_bytes(game.folder / "bad.qfs", bytes);
        ImageStatus status = load_frame_set(game.files, "bad.qfs", picture);
        EXPECT_TRUE(status.failed) << c.what;
        EXPECT_EQ(status.code, 104010) << c.what;
    }

    // A colour stream that is no JPEG fails when its frame is shown.
    auto bytes = good;
    size_t offset = load_le32(bytes.data() + 32);
    // Loading only checks the tables, so a colour stream whose first byte is flipped still loads.
    // The error appears when that frame is decoded.
    bytes[offset] ^= 0xFF;
    test::write_bytes(game.folder / "odd.qfs", bytes);
    ASSERT_TRUE(load_frame_set(game.files, "odd.qfs", picture).ok());
    FrameSetDecoder decoder;
    EXPECT_EQ(decoder.show(picture, 0).status.code, 100210);
    // After frame 0 fails with 100210, the same decoder still shows frame 1.
    EXPECT_TRUE(decoder.show(picture, 1).status.ok()); // the decoder goes on
}

} // namespace
} // namespace qelmar::images
