// Loading image files into a layer's picture: the lookup, the type codes, the image container
// and the reports a command makes of a failed load.
#include <gtest/gtest.h>
#include <png.h>

#include "common/sjis.h"
#include "graphics/images/load.h"
#include "images/image_files.h"
#include "images/pictures.h"
#include "resources/files.h"
#include "resources/resources_fixture.h"

namespace qelmar::images {
namespace {

using resources::qcg;
using test::pixels_of;

// Sets probe orders before any test runs; the sound order is only there because the call takes
// both lists.
struct LoadFixture : testing::Test {
    resources::GameFolder game;

    LoadFixture() {
        const uint8_t image_order[] = {1, 2, 3, 4, 5}; // png, bmp, jpg, gif, psb
        const uint8_t sound_order[] = {1, 2};
        game.files.set_probe_orders(image_order, sound_order);
    }
};

// An empty name and a name with no file both succeed with code 0 and replace the old 5 × 5 buffer
// with one transparent pixel, clearing alpha.
TEST_F(LoadFixture, AnEmptyOrMissingNameGivesOneTransparentPixel) {
    for (std::string_view name : {"", "cg/none"}) {
        LayerPicture picture;
        picture.alpha = true;
        ASSERT_EQ(picture.pixels.allocate(5, 5), Allocation::Ok);
        ImageLoad load = load_image(game.files, name, picture);
        EXPECT_TRUE(load.status.ok()) << name;
        EXPECT_EQ(load.status.code, 0);
        EXPECT_EQ(pixels_of(picture), std::vector<uint32_t>{0x00808080}) << name;
        EXPECT_FALSE(picture.alpha);
    }
}

TEST_F(LoadFixture, TheProbedFileIsDecodedByItsTypeCode) {
    test::write_bytes(game.folder / "cg/bg.png",
                      test::encode_png(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}));
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 0};
    // A pack may deliver a ".png" name whose data is an image container.
    game.pack("data.qpf", {{"cg\\face.png", resources::kTypeQcg, qcg(2, 1, 1, pixels, 4)},
                           {"cg\\voice.png", resources::kTypeWav, {1, 2, 3}},
                           {"cg\\model.psb", resources::kTypePsb, {1, 2, 3}}});
    // The pack has to be surveyed, returning 0, before its entries can be found.
    ASSERT_EQ(game.files.survey_packs(), 0);

    LayerPicture picture;
    // Asked for with capitals and a slash, the load finds "cg\\bg.png", so lookup ignores case and
    // separator kind and adds the extension.
    ImageLoad load = load_image(game.files, "CG/BG", picture);
    ASSERT_TRUE(load.status.ok());
    EXPECT_EQ(load.found_name, "cg\\bg.png");
    EXPECT_EQ(load.type_code, resources::kTypePng);
    EXPECT_EQ(pixels_of(picture), (std::vector<uint32_t>{0xFF010203, 0xFF040506}));

    // Container bytes 1, 2, 3, 4 read as the 32-bit pixel 0x04030201; the second pixel's last byte
    // is 0, so it becomes 0x00808080, and the nonzero alpha sets the flag.
    load = load_image(game.files, "cg/face", picture);
    ASSERT_TRUE(load.status.ok());
    EXPECT_EQ(pixels_of(picture), (std::vector<uint32_t>{0x04030201, 0x00808080}));
    EXPECT_TRUE(picture.alpha);

    // A sound type code under an image name fails with 100030.
    load = load_image(game.files, "cg/voice", picture);
    EXPECT_TRUE(load.status.failed);
    EXPECT_EQ(load.status.code, 100030);

    // Without a model host a model is a 2 x 2 transparent picture.
    load = load_image(game.files, "cg/model", picture);
    ASSERT_TRUE(load.status.ok());
    EXPECT_EQ(load.type_code, resources::kTypePsb);
    EXPECT_EQ(pixels_of(picture), std::vector<uint32_t>(4, 0x00808080));
    EXPECT_FALSE(picture.alpha);
}

TEST_F(LoadFixture, PsdFilesAreRefused) {
    LayerPicture picture;
    // 40 zero bytes are enough: the PSD type code alone leads to 100220.
    EXPECT_EQ(decode_image(std::vector<uint8_t>(40, 0), resources::kTypePsd, picture).code, 100220);
}

TEST_F(LoadFixture, TheImageContainerShowsItsMessageBoxes) {
    std::vector<uint8_t> pixels(16 * 4);
    // Every byte is made odd, so no pixel has alpha zero and none is changed by normalisation.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i | 1);
    auto good = qcg(4, 4, 1, pixels, 32);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool failed;
        int code;
        std::vector<std::string> boxes;
    } cases[] = {
        {"good", good, false, 0, {}},
        {"wrong magic", good, false, 0, {"File Check Error."}},
        {"8193 wide", qcg(8193, 1, 0, {}), true, 100091, {}},
        {"cut short",
         std::vector<uint8_t>(good.begin(), good.begin() + 50),
         true,
         0,
         {"File Check Error."}},
        {"raw pixels cut short",
         qcg(4, 4, 0, std::vector<uint8_t>(60)),
         true,
         0,
         {"File Check Error."}},
        {"part 2 damaged, wrong magic",
         good,
         true,
         0,
         {"File Check Error.", "Uncompress Status Error 2."}},
    };
    // Byte 2 is overwritten in both "wrong magic" cases. Alone this still decodes, with one box;
    // with the second-to-last byte flipped too, the load fails with code 0 and two boxes.
    cases[1].file[2] = 'X';
    cases[5].file[2] = 'X';
    cases[5].file[cases[5].file.size() - 2] ^= 0xFF;
    for (const auto& c : cases) {
        LayerPicture picture;
        ImageStatus status = decode_image(c.file, resources::kTypeQcg, picture);
        EXPECT_EQ(status.failed, c.failed) << c.what;
        EXPECT_EQ(status.code, c.code) << c.what;
        EXPECT_EQ(status.message_boxes, c.boxes) << c.what;
        // Width is checked only where the decode succeeded.
        if (!c.failed) {
            EXPECT_EQ(picture.pixels.width(), 4) << c.what;
        }
    }
}

TEST_F(LoadFixture, ACommandReportsTheStatusWithItsArguments) {
    // The catalogue holds Shift JIS format strings; each %s is filled with the command name and
    // then the file name, and code 0 prints nothing.
    game.reporter.set_catalogue({{100030, utf8_to_sjis("%s: %s")}, {100210, "bad [%s]"}});
    struct Case {
        ImageStatus status;
        std::string printed;
    } cases[] = {
        {ImageStatus::failure(100030), "error 100030: LAYER: cg\\a.wav\n"},
        {ImageStatus::failure(100210), "error 100210: bad [cg\\a.wav]\n"},
        {ImageStatus::failure(0), ""},
        {allocation_failure(Allocation::TooWide, 9000, 1, true),
         "message: ＣＧサイズが大きすぎます。X=9000, Y=1\nerror 100010: メモリ不足です。\n"},
    };
    for (const auto& c : cases) {
        // report_image_status writes to stderr, which is captured so the exact text can be
        // compared.
        testing::internal::CaptureStderr();
        report_image_status(game.reporter, c.status, nullptr, "LAYER", "cg\\a.wav");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.status.code;
    }
}

} // namespace
} // namespace qelmar::images
