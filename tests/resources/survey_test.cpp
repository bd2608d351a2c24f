// The survey of a game's packs: which files count, update packs, and every limit.
#include <gtest/gtest.h>

#include <functional>

#include "common/byte_writer.h"
#include "format/pack_format.h"
#include "resources_fixture.h"

namespace qelmar::resources {
namespace {

// This is the version that write_pack produces by default.
constexpr uint32_t kVersion = pack_format::kCurrentVersion;

writer::PackFile file(std::string name, std::string_view content) {
    return {std::move(name), 0, bytes_of(content)};
}

// A header alone: magic, version and entry count as given, an empty table.
std::vector<uint8_t> bare_header(uint32_t version, uint32_t entries,
                                 std::string_view magic = {"QPF\0", 4}) {
    // The header is 32 bytes: magic, version, entry count, a table size of 0 and 16 zero bytes.
    ByteWriter w;
    w.text(magic);
    w.u32(version);
    w.u32(entries);
    w.u32(0);
    w.zeros(16);
    return std::move(w.data());
}

// Versions below 234 fail the survey with error 104120, which names the pack; 234, the current
// version and 0xFFFFFFFF are all accepted. Files with another magic, or shorter than a header, are
// skipped without counting as packs and without ending the engine.
TEST(Survey, VersionsFrom234AreAcceptedAndOtherMagicIsIgnored) {
    struct Case {
        uint32_t version;
        int result;
    } cases[] = {{233, -1}, {234, 0}, {kVersion, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        GameFolder game;
        writer::PackOptions options;
        options.version = c.version;
        game.pack("data.qpf", {file("a.txt", "a")}, options);
        testing::internal::CaptureStderr();
        EXPECT_EQ(game.files.survey_packs(), c.result) << c.version;
        std::string err = testing::internal::GetCapturedStderr();
        if (c.result < 0) {
            EXPECT_EQ(err, "error 104120: "
                           "パックファイル仕様が現在の仕様と一致しません。\\n\\n[.\\data.qpf]\n");
        }
    }
    GameFolder game;
    test::write_bytes(game.folder / "other.qpf", bare_header(kVersion, 1, "QPG\0"));
    test::write_bytes(game.folder / "short.QPF", {'Q', 'P'});
    ASSERT_EQ(game.files.survey_packs(), 0);
    EXPECT_EQ(game.files.packs().count(), 0);
    EXPECT_EQ(game.run.quit, 0);
}

// Packs are found in the game folder and in its "pac" subfolder, matched without regard to case,
// but not in deeper or other folders. A file named just "qpf" does not count, and without a packed
// executable or a compiled configuration release_mode stays off.
TEST(Survey, OnlyTheGameFolderAndItsPacSubfolderAreSearched) {
    GameFolder game;
    game.pack("a.qpf", {file("a", "a")});
    game.pack("PAC/b.QPF", {file("b", "b")});
    game.pack("pac/pac/c.qpf", {file("c", "c")});
    game.pack("data/d.qpf", {file("d", "d")});
    game.pack("qpf", {file("e", "e")}); // too short a name
    ASSERT_EQ(game.files.survey_packs(), 0);
    EXPECT_EQ(game.files.packs().count(), 2);
    EXPECT_EQ(game.read("a"), "a");
    EXPECT_EQ(game.read("b"), "b");
    EXPECT_EQ(game.read("c"), "");
    EXPECT_EQ(game.read("d"), "");
    EXPECT_FALSE(game.files.release_mode());
}

// The update pack with the higher number wins for a name they share, whatever order the packs were
// written in. Names found only in earlier packs remain. Of two packs with the same update name,
// the one in "pac" is kept, so four packs count.
TEST(Survey, UpdatePacksReplaceEarlierEntries) {
    GameFolder game;
    game.pack("data.qpf", {file("qmbin\\qmt00000.qbn", "base"), file("other", "base other")});
    game.pack("update2.qpf", {file("qmbin\\qmt00000.qbn", "update2")});
    game.pack("update1.qpf", {file("qmbin\\qmt00000.qbn", "update1"), file("new", "new")});
    // Update 3 in the game folder and in "pac": the one in "pac" counts.
    game.pack("update3.qpf", {file("three", "folder")});
    game.pack("pac/Update3.qpf", {file("three", "pac")});
    ASSERT_EQ(game.files.survey_packs(), 0);
    EXPECT_EQ(game.files.packs().count(), 4);
    EXPECT_EQ(game.read("qmbin\\qmt00000.qbn"), "update2");
    EXPECT_EQ(game.read("other"), "base other");
    EXPECT_EQ(game.read("new"), "new");
    EXPECT_EQ(game.read("three"), "pac");
}

// A name found twice, whether in two ordinary packs or twice in one pack, fails the survey with
// error 104150, without setting run.quit.
TEST(Survey, TheSameNameInTwoOrdinaryPacksIsRefused) {
    GameFolder game;
    game.pack("a.qpf", {file("cg\\x.png", "a")});
    game.pack("b.qpf", {file("cg\\x.png", "b")});
    testing::internal::CaptureStderr();
    EXPECT_EQ(game.files.survey_packs(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 13), "error 104150:");
    EXPECT_EQ(game.run.quit, 0); // a report that does not end the engine by itself

    GameFolder same_pack;
    same_pack.pack("a.qpf", {file("x", "1"), file("x", "2")});
    EXPECT_EQ(same_pack.files.survey_packs(), -1);
    EXPECT_EQ(same_pack.reporter.last_code(), 104150);
}

// Up to 99 packs are accepted, and a 100th one fails with error 104130.
TEST(Survey, PackCountAndEntryTotalLimits) {
    {
        GameFolder game;
        for (int i = 0; i < 99; ++i)
            test::write_bytes(game.folder / ("p" + std::to_string(i) + ".qpf"),
                              bare_header(kVersion, 0));
        EXPECT_EQ(game.files.survey_packs(), 0);
        EXPECT_EQ(game.files.packs().count(), 99);
        test::write_bytes(game.folder / "p99.qpf", bare_header(kVersion, 0));
        testing::internal::CaptureStderr();
        EXPECT_EQ(game.files.survey_packs(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "error 104130: パックファイルを同時に扱えるのは 100 個までです。\n");
    }
    {
        // The entry counts of the headers add up before any table is read.
        GameFolder game;
        // The header counts add up to 99 999, which passes the limit; the survey then fails only
        // because the tables are empty.
        test::write_bytes(game.folder / "a.qpf", bare_header(kVersion, 50000));
        test::write_bytes(game.folder / "b.qpf", bare_header(kVersion, 49999));
        // 99 999 entries pass; the survey then fails only because the tables are empty.
        testing::internal::CaptureStderr();
        EXPECT_EQ(game.files.survey_packs(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "message: パックファイルの調査に失敗しました。\n");
        // 50 000 + 50 000 reaches 100 000 and fails with error 104140 before any table is read.
        test::write_bytes(game.folder / "b.qpf", bare_header(kVersion, 50000));
        testing::internal::CaptureStderr();
        EXPECT_EQ(game.files.survey_packs(), -1);
        EXPECT_EQ(
            testing::internal::GetCapturedStderr(),
            "error 104140: パックファイル内に含まれるファイルが、合計 100000 個を超えました。\n");
    }
}

// Tables that are cut short, sized past the file, or hold fewer entries than counted all end in
// the same general survey failure message. An intact pack holding qmbin\qmcfg.qbn switches on
// release_mode.
TEST(Survey, DamagedEntryTablesAreReported) {
    auto good = writer::write_pack({file("qmbin\\qmcfg.qbn", "config"), file("b", "b")}).bytes;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"file cut inside the table", [](auto& b) { b.resize(50); }},
        {"table size past the end", [](auto& b) { store_le32(b.data() + 12, 0xFFFFFFF0u); }},
        {"more entries than the table", [](auto& b) { store_le32(b.data() + 8, 3); }},
        {"name length past the table",
         [](auto& b) { b[36] = pack_format::encode_name_length(255); }},
    };
    for (const auto& c : cases) {
        GameFolder game;
        auto bytes = good;
        c.change(bytes);
        test::write_bytes(game.folder / "data.qpf", bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(game.files.survey_packs(), -1) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "message: パックファイルの調査に失敗しました。\n")
            << c.what;
    }
    GameFolder game;
    test::write_bytes(game.folder / "data.qpf", good);
    ASSERT_EQ(game.files.survey_packs(), 0);
    EXPECT_TRUE(game.files.release_mode()); // the pack holds the compiled configuration
}

// A loose qmbin\qmcfg.qbn, found without regard to case, is enough to switch on release_mode even
// when there are no packs.
TEST(Survey, ALooseCompiledConfigurationMeansReleaseMode) {
    GameFolder game;
    game.loose("QMBIN/QMCFG.QBN", "config");
    ASSERT_EQ(game.files.survey_packs(), 0);
    EXPECT_TRUE(game.files.release_mode());
}

} // namespace
} // namespace qelmar::resources
