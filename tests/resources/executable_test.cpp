// Finding the game appended to a packed executable.
#include <gtest/gtest.h>

#include "common/byte_writer.h"
#include "resources/executable.h"
#include "support/pe_image.h"
#include "support/process.h"
#include "writer/packed_executable.h"

namespace qelmar::resources {
namespace {

std::vector<uint8_t> u32_bytes(uint32_t v) {
    ByteWriter w;
    w.u32(v);
    // Returns the four little-endian bytes of v.
    return std::move(w.data());
}

TEST(Executable, WindowsResourcesAreFound) {
    test::TempFolder folder;
    auto pe = test::make_pe_image({{u"QM_BIN", 148, {1, 2, 3}},
                                   {u"qm_res", 201, u32_bytes(4096)},
                                   {u"QM_RES", 200, u32_bytes(1)}});
    test::write_bytes(folder / "game.exe", pe);
    // qm_bin_size is 3, the size of the QM_BIN data {1, 2, 3}. The offset 4096 comes from the
    // qm_res entry, the only one holding that value, though its name is in lower case.
    auto res = read_executable_resources(folder / "game.exe");
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->windows);
    EXPECT_EQ(res->appended_offset, 4096u);
    EXPECT_EQ(res->qm_bin_size, 3u);

    // An image whose resources hold only QM_RES 200 still counts as Windows, but has neither an
    // offset nor a QM_BIN size.
    test::write_bytes(folder / "bare.exe", test::make_pe_image({{u"QM_RES", 200, u32_bytes(1)}}));
    res = read_executable_resources(folder / "bare.exe");
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->windows);
    EXPECT_FALSE(res->appended_offset);
    EXPECT_FALSE(res->qm_bin_size);
}

TEST(Executable, TheTrailerOfABundledGameLeadsToItsPack) {
    test::TempFolder folder;
    std::vector<uint8_t> engine(1000, 0x90), pack{'Q', 'P', 'F', 0, 1, 2}, preview{'B', 'M'};
    // Lays out 1000 engine bytes, then the 6-byte pack, then the 2-byte preview.
    test::write_bytes(folder / "game", writer::append_game(engine, pack, preview));
    auto res = read_executable_resources(folder / "game");
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->windows);
    EXPECT_EQ(res->appended_offset, 1000u);
    auto appended = read_appended_data(folder / "game", 1000);
    EXPECT_TRUE(appended.packed);
    // 1018 = 1000 + 16 + 2: the pack begins after the engine, 16 more bytes and the 2-byte
    // preview.
    EXPECT_EQ(appended.pack_base, 1000u + 16 + 2);
    EXPECT_EQ(appended.preview_size, 2u);

    test::write_bytes(folder / "plain", engine);
    // Without an appended trailer, the file is not recognised at all.
    EXPECT_FALSE(read_executable_resources(folder / "plain"));
}

TEST(Executable, PackedModeNeedsTheHeaderInsideTheFile) {
    test::TempFolder folder;
    std::vector<uint8_t> engine(64, 0);
    // The pack is empty, so the file is the 64 engine bytes plus what append_game adds.
    auto file = writer::append_game(engine, {});
    test::write_bytes(folder / "game", file);
    struct Case {
        uint32_t offset;
        bool packed;
    } cases[] = {
        {64, true},          {4, false}, {0, false}, {63, false}, {uint32_t(file.size()), false},
        {0xFFFFFFF0u, false}};
    for (const auto& c : cases)
        EXPECT_EQ(read_appended_data(folder / "game", c.offset).packed, c.packed) << c.offset;
}

// Damaged executables are read without a crash: every cut of a good image and a few changed
// header fields.
TEST(Executable, DamagedWindowsImagesAreReadSafely) {
    test::TempFolder folder;
    auto pe = test::make_pe_image({{u"QM_RES", 201, u32_bytes(4096)}, {u"QM_BIN", 148, {1}}});
    // The image is cut every 7 bytes. The results are ignored, so the test passes as long as
    // reading returns.
    for (size_t cut = 0; cut < pe.size(); cut += 7) {
        test::write_bytes(folder / "cut.exe",
                          std::vector<uint8_t>(pe.begin(), pe.begin() + ptrdiff_t(cut)));
        read_executable_resources(folder / "cut.exe");
    }
    for (size_t at : {size_t(0x3C), size_t(0x46), size_t(0x54), size_t(0x130), size_t(0x204),
                      size_t(0x20E), size_t(0x214)}) {
        for (uint32_t value : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            auto changed = pe;
            // Each listed offset gets 0, the largest positive 32-bit value, and all ones, stored
            // little-endian.
            store_le32(changed.data() + at, value);
            test::write_bytes(folder / "changed.exe", changed);
            read_executable_resources(folder / "changed.exe");
        }
    }
}

} // namespace
} // namespace qelmar::resources
