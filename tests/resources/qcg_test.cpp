// The engine's image container.
#include <gtest/gtest.h>

#include <numeric>

#include "resources/qcg.h"
#include "resources_fixture.h"

namespace qelmar::resources {
namespace {

// Each pixel takes four bytes. The values count up from 7 and wrap past 255, so a 30x20 picture
// repeats the pattern.
std::vector<uint8_t> picture(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::iota(pixels.begin(), pixels.end(), uint8_t(7));
    return pixels;
}

TEST(Qcg, RawAndTwoStreamPicturesDecode) {
    auto pixels = picture(30, 20);
    // Method 0 stores the 2400 pixel bytes raw, while method 1 deflates them as two streams split
    // at byte 1000.
    for (uint32_t method : {0u, 1u}) {
        QcgImage image;
        auto result = decode_qcg(qcg(30, 20, method, pixels, 1000), image);
        EXPECT_EQ(result.status, QcgStatus::Ok) << method;
        EXPECT_FALSE(result.bad_magic);
        EXPECT_EQ(image.width, 30);
        EXPECT_EQ(image.height, 20);
        EXPECT_EQ(image.pixels, pixels) << method;
    }
    // An unknown method leaves the picture blank.
    QcgImage image;
    // Method 7 with no data still decodes as Ok, giving 2 x 2 x 4 = 16 zero bytes.
    EXPECT_EQ(decode_qcg(qcg(2, 2, 7, {}), image).status, QcgStatus::Ok);
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(16, 0));
}

// Widths and heights above 8192 or below zero are refused as TooLarge before any pixels are read,
// while a 0x0 picture decodes.
TEST(Qcg, SidesUpTo8192AreAccepted) {
    struct Case {
        int32_t width, height;
        QcgStatus status;
    } cases[] = {{8192, 1, QcgStatus::Ok},       {1, 8192, QcgStatus::Ok},
                 {8193, 1, QcgStatus::TooLarge}, {1, 8193, QcgStatus::TooLarge},
                 {-1, 1, QcgStatus::TooLarge},   {0, 0, QcgStatus::Ok}};
    for (const auto& c : cases) {
        QcgImage image;
        auto file = qcg(c.width, c.height, 0, {});
        // Only sizes that should be accepted get pixel data; the refused ones are checked from the
        // header alone.
        if (c.status == QcgStatus::Ok) file = qcg(c.width, c.height, 0, picture(c.width, c.height));
        EXPECT_EQ(decode_qcg(file, image).status, c.status) << c.width << "x" << c.height;
    }
}

TEST(Qcg, DamagedFilesFailWithoutReadingOutsideThem) {
    auto pixels = picture(16, 16);
    // The header is 56 bytes, holding the magic, width, height, method, split point and part 1
    // size at 32 and 36, and the part 2 length and size at 48 and 52; the two streams follow,
    // split at byte 512 of 1024.
    auto good = qcg(16, 16, 1, pixels, 512);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        QcgStatus status;
        bool bad_magic;
    } cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, QcgStatus::Ok, true},
        {"header cut short", [](auto& b) { b.resize(40); }, QcgStatus::Truncated, false},
        {"part 1 damaged", [](auto& b) { b[60] ^= 0xFF; }, QcgStatus::Part1Failed, false},
        {"part 2 damaged", [](auto& b) { b[b.size() - 3] ^= 0xFF; }, QcgStatus::Part2Failed, false},
        {"part 1 longer than the file", [](auto& b) { store_le32(b.data() + 36, 1u << 30); },
         QcgStatus::Part1Failed, false},
        {"part 1 larger than the picture", [](auto& b) { store_le32(b.data() + 32, 2000); },
         QcgStatus::Part1Failed, false},
        {"part 2 past the picture", [](auto& b) { store_le32(b.data() + 48, 1000); },
         QcgStatus::Part2Failed, false},
        {"part 2 longer than the file", [](auto& b) { store_le32(b.data() + 52, 0xFFFFFFFFu); },
         QcgStatus::Part2Failed, false},
    };
    for (const auto& c : cases) {
        auto file = good;
        c.change(file);
        QcgImage image;
        auto result = decode_qcg(file, image);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.bad_magic, c.bad_magic) << c.what;
    }
    // A raw picture one byte short of width x height x 4 is Truncated.
    auto raw = qcg(16, 16, 0, pixels);
    raw.pop_back();
    QcgImage image;
    EXPECT_EQ(decode_qcg(raw, image).status, QcgStatus::Truncated);
}

// read_qcg turns decode results into reports. A side over 8192 returns -1, raises error 100091 and
// remembers the script position. A wrong magic only prints a check message and returns 0 with the
// pixels decoded.
TEST(Qcg, ReadingThroughTheLookupReportsFailures) {
    GameFolder game;
    test::write_bytes(game.folder / "big.qcg", qcg(8193, 1, 0, {}));
    auto wrong_magic = qcg(1, 1, 0, picture(1, 1));
    wrong_magic[1] = 'X';
    test::write_bytes(game.folder / "odd.qcg", wrong_magic);
    ASSERT_EQ(game.files.survey_packs(), 0);

    diagnostics::ScriptPosition position{"scripts\\main.qms", 12};
    LookupRecord record;
    QcgImage image;
    ASSERT_EQ(game.files.lookup(record, "big.qcg", true), Found::Yes);
    EXPECT_EQ(read_qcg(game.files, record, "big.qcg", &position, image), -1);
    EXPECT_EQ(game.reporter.last_code(), 100091);
    ASSERT_EQ(game.reporter.remembered_position()->line, 12);

    ASSERT_EQ(game.files.lookup(record, "odd.qcg", true), Found::Yes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_qcg(game.files, record, "odd.qcg", &position, image), 0);
    // The wrong magic is not fatal here: decoding goes on and the picture still comes out.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message: File Check Error.\n");
    EXPECT_EQ(image.pixels, picture(1, 1));
}

} // namespace
} // namespace qelmar::resources
