// The file lookup over its four sources, the probing lookup and the memory cache.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "resources_fixture.h"

namespace qelmar::resources {
namespace {

// Three precedence rules are checked here. Without a packed executable, a loose file on disk beats
// a pack entry of the same name. Once set_packed_executable names a pack, that pack beats disk and
// release_mode turns on. A file preloaded into the memory cache beats disk even after the disk
// copy changes.
TEST(Lookup, DiskWinsDuringDevelopmentPackWinsInPackedExecutablesCacheWinsOverBoth) {
    GameFolder game;
    game.loose("cg/a.png", "disk");
    game.pack("data.qpf", {{"cg\\a.png", 2, bytes_of("pack")}});
    // survey_packs returns 0 on success, and it has to run before any lookup so that the pack's
    // entries are known to the lookup.
    ASSERT_EQ(game.files.survey_packs(), 0);
    EXPECT_EQ(game.read("cg\\a.png"), "disk");

    GameFolder packed;
    packed.loose("cg/a.png", "disk");
    packed.pack("game.bin", {{"cg\\a.png", 2, bytes_of("pack")}});
    // The third and fourth arguments are passed exactly as given here; the test only relies on the
    // path naming the pack that now takes precedence.
    packed.files.set_packed_executable(packed.folder / "game.bin", "game", 0);
    ASSERT_EQ(packed.files.survey_packs(), 0);
    EXPECT_TRUE(packed.files.release_mode());
    EXPECT_EQ(packed.read("cg\\a.png"), "pack");

    // Preloading into cache group 2 captures the "disk" contents now, so rewriting the loose file
    // on the next line shows whether later reads come from the cache or from the file.
    ASSERT_EQ(game.files.preload(2, "cg\\a.png", ProbeKind::Image, false), Preload::Cached);
    game.loose("cg/a.png", "changed");
    LookupRecord record;
    EXPECT_EQ(game.files.lookup(record, "cg\\a.png", false), Found::Yes);
    EXPECT_EQ(record.source, Source::MemoryCache);
    EXPECT_EQ(record.cache_group, 2);
    // Still "disk" although the file now says "changed", because the cached copy is served.
    EXPECT_EQ(game.read("cg\\a.png"), "disk");
}

TEST(Lookup, NamesMatchWithoutRegardToCaseInEverySource) {
    GameFolder game;
    // The trailing byte 0x5C would be damaged by a byte-wise slash conversion or by case folding,
    // so matching it in both the disk name and the pack name checks that double-byte characters
    // are skipped over.
    const std::string so = "\x83\x5C"; // "ソ": its second byte is "\"
    // The disk file gets the UTF-8 form of the character and mixed case, while the pack entry
    // below stores the Shift-JIS bytes in lower case; both must be found under one normalised
    // name.
    game.loose("CG/" + sjis_to_utf8(so) + "Disk.PNG", "disk");
    game.pack("data.qpf", {{"cg\\" + so + "pack.png", 2, bytes_of("pack")}});
    ASSERT_EQ(game.files.survey_packs(), 0);
    // Callers normalise a name before the exact lookup.
    for (std::string name :
         {"cg/" + so + "disk.png", "CG\\" + so + "DISK.png", "Cg/" + so + "PACK.png"}) {
        // normalize_name lowers ASCII letters and turns "/" into "\", so all three requests become
        // exact names such as "cg\ソdisk.png".
        normalize_name(name);
        // The expected contents follow from the normalised name: names containing "pack" come from
        // the pack, the rest from disk.
        EXPECT_EQ(game.read(name), name.find("pack") != std::string::npos ? "pack" : "disk")
            << name;
    }
    // The bare "cg\ソ" prefix names no file in any source, so read gives "".
    EXPECT_EQ(game.read("cg\\" + so), "");
}

// A pack entry carries its own type code. A disk file gets a code from its ending only when the
// third argument of lookup is true, and 0 otherwise.
TEST(Lookup, TypeCodesComeFromPackEntriesOrFromTheNameWhenAsked) {
    GameFolder game;
    game.loose("b.png", "disk");
    game.pack("data.qpf", {{"a.png", kTypeQcg, bytes_of("QCG")}});
    ASSERT_EQ(game.files.survey_packs(), 0);
    LookupRecord record;
    EXPECT_EQ(game.files.lookup(record, "a.png", false), Found::Yes);
    EXPECT_EQ(record.source, Source::Pack);
    EXPECT_EQ(record.type_code, kTypeQcg);
    EXPECT_EQ(game.files.lookup(record, "b.png", true), Found::Yes);
    EXPECT_EQ(record.source, Source::Disk);
    EXPECT_EQ(record.type_code, kTypePng);
    EXPECT_EQ(game.files.lookup(record, "b.png", false), Found::Yes);
    EXPECT_EQ(record.source, Source::Disk);
    EXPECT_EQ(record.type_code, 0);
    // A failed lookup also resets record.source to Source::None, so a stale record from the
    // previous lookup is not left behind.
    EXPECT_EQ(game.files.lookup(record, "c.png", true), Found::No);
    EXPECT_EQ(record.source, Source::None);
}

// probe adds configured extensions to a name, depending on the kind, and returns the normalised
// name it found. With these orders "x" finds x.bmp although x.png also exists, so the earlier
// extension in the order wins.
TEST(Probe, ExtensionsAreTriedInTheConfiguredOrder) {
    GameFolder game;
    for (const char* f :
         {"x.bmp", "x.png", "y.png", "z.jpg", "q.qcg", "q.qcg.png", "s.wav", "cg/bg01.png"})
        game.loose(f, f);
    const uint8_t image_order[] = {2, 1, 0, 0, 0}; // .bmp, then .png
    const uint8_t sound_order[] = {1, 2};          // .ogg, then .wav
    game.files.set_probe_orders(image_order, sound_order);
    ASSERT_EQ(game.files.survey_packs(), 0);
    // Each case pairs a request and a kind with the expected result and the normalised name found,
    // which is null when nothing is found.
    struct Case {
        const char* requested;
        ProbeKind kind;
        Found result;
        const char* found;
    } cases[] = {
        {"x", ProbeKind::Image, Found::Yes, "x.bmp"},
        {"Y", ProbeKind::Image, Found::Yes, "y.png"},
        {"z", ProbeKind::Image, Found::No, nullptr},         // .jpg is not in this order
        {"z.JPG", ProbeKind::Image, Found::Yes, "z.jpg"},     // an image extension is looked up as it is
        {"q.qcg", ProbeKind::Image, Found::Yes, "q.qcg.png"}, // .qcg is not an extension for probing
        {"s", ProbeKind::Sound, Found::Yes, "s.wav"},
        {"s", ProbeKind::Image, Found::No, nullptr},
        {"CG\\BG01", ProbeKind::Image, Found::Yes, "cg\\bg01.png"},
        {"CG\\BG01.PNG", ProbeKind::Image, Found::Yes, "cg\\bg01.png"},
        {"./cg/../CG/bg01", ProbeKind::Image, Found::Yes, "cg\\bg01.png"},
        {"cg\\bg01", ProbeKind::Any, Found::No, nullptr}, // any kind: no extension is added
        {"Q.QCG", ProbeKind::Any, Found::Yes, "q.qcg"},
    };
    for (const auto& c : cases) {
        LookupRecord record;
        std::string found;
        // probe writes the matched name into found, in normalised form, for example
        // "./cg/../CG/bg01" becomes "cg\bg01.png".
        EXPECT_EQ(game.files.probe(record, found, c.requested, c.kind), c.result) << c.requested;
        if (c.found) {
            EXPECT_EQ(found, c.found) << c.requested;
            EXPECT_EQ(record.source, Source::Disk);
            // The type code of a probed disk file is always derived from the found name's ending.
            EXPECT_EQ(record.type_code, file_type_of(c.found));
        }
    }
}

// Once a pack is removed after the survey, a name listed in its table yields PackUnreadable, both
// from probe and from lookup, rather than falling back to disk. Names listed in no pack still give
// plain No.
TEST(Probe, APackThatCannotBeOpenedEndsTheProbing) {
    GameFolder game;
    game.pack("data.qpf", {{"a.png", 2, bytes_of("pack")}});
    const uint8_t image_order[] = {1, 0, 0, 0, 0};
    game.files.set_probe_orders(image_order, {});
    ASSERT_EQ(game.files.survey_packs(), 0);
    // The file is deleted only after the survey, so the in-memory table still lists "a.png".
    std::filesystem::remove(game.folder / "data.qpf");
    LookupRecord record;
    std::string found;
    EXPECT_EQ(game.files.probe(record, found, "a", ProbeKind::Image), Found::PackUnreadable);
    EXPECT_EQ(game.files.lookup(record, "a.png", false), Found::PackUnreadable);
    EXPECT_EQ(game.files.probe(record, found, "b", ProbeKind::Image), Found::No); // other hashes: no pack
    EXPECT_EQ(game.run.quit, 0); // the lookup reports nothing itself
}

// A cache group holds 512 entries. A reload moves an entry to the back, and adding to a full group
// evicts the front, which is the least recently loaded entry.
TEST(MemoryCache, AFullGroupDropsItsOldestEntryAndAReloadMovesAnEntryToTheEnd) {
    GameFolder game;
    const uint8_t sound_order[] = {2, 0}; // .wav
    game.files.set_probe_orders({}, sound_order);
    ASSERT_EQ(game.files.survey_packs(), 0);
    // 513 files are written, f0 to f512, which is one more than a group can hold.
    for (int i = 0; i <= 512; ++i) game.loose("f" + std::to_string(i) + ".wav", std::to_string(i));
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(game.files.preload(1, "f" + std::to_string(i) + ".wav", ProbeKind::Sound, false), Preload::Cached);
    // The reference is taken once and read again after each preload, so the assertions see the
    // live group.
    const auto& group = game.files.cache().group(1);
    ASSERT_EQ(group.size(), 512u);

    // Loading f5 again moves it to the end without a second copy.
    EXPECT_EQ(game.files.preload(1, "F5.WAV", ProbeKind::Sound, false), Preload::Cached);
    EXPECT_EQ(group.size(), 512u);
    EXPECT_EQ(group.back().name, "f5.wav");
    // Removing f5 from the middle shifts every later entry down by one, so slot 5 now holds f6.
    EXPECT_EQ(group[5].name, "f6.wav");

    // The 513th file: the least recently loaded one (f0) goes.
    EXPECT_EQ(game.files.preload(1, "f512", ProbeKind::Sound, true), Preload::Cached);
    EXPECT_EQ(group.size(), 512u);
    EXPECT_EQ(group.front().name, "f1.wav");
    EXPECT_EQ(group.back().name, "f512.wav");
    EXPECT_EQ(group.back().type_code, kTypeWav);
    LookupRecord record;
    // The evicted f0 is still found, but now on disk.
    EXPECT_EQ(game.files.lookup(record, "f0.wav", false), Found::Yes);
    EXPECT_EQ(record.source, Source::Disk);
    EXPECT_EQ(game.files.lookup(record, "f512.wav", false), Found::Yes);
    EXPECT_EQ(record.source, Source::MemoryCache);

    // A file in another group is copied into this one.
    EXPECT_EQ(game.files.preload(0, "f512", ProbeKind::Sound, false), Preload::Cached);
    EXPECT_EQ(game.files.cache().group(0).size(), 1u);
    EXPECT_EQ(game.files.preload(0, "missing", ProbeKind::Sound, false), Preload::Missing);
}

TEST(Read, FailuresAreReportedWithThePackAndTheName) {
    GameFolder game;
    writer::PackOptions stored;
    stored.compression = writer::Compression::Stored;
    stored.repair_records = false;
    // The entry is stored uncompressed and without repair records, so the single flipped bit below
    // cannot be repaired and has to surface as Damaged.
    auto written = game.pack("pac/data.qpf", {{"qmbin\\x.qbn", 0, bytes_of("0123456789")}}, stored);
    ASSERT_EQ(game.files.survey_packs(), 0);
    LookupRecord record;
    ASSERT_EQ(game.files.lookup(record, "qmbin\\x.qbn", false), Found::Yes);
    ASSERT_EQ(record.source, Source::Pack);

    auto damaged = written.bytes;
    // This flips one bit in the fourth byte of the entry's data.
    damaged[written.data_positions[0] + 3] ^= 1;
    test::write_bytes(game.folder / "pac/data.qpf", damaged);
    std::vector<uint8_t> out;
    testing::internal::CaptureStderr();
    // Damage is reported as error 104100 with the pack's path relative to the game folder and the
    // entry name, and it sets run.quit to 1.
    EXPECT_EQ(game.files.read(record, "qmbin\\x.qbn", out), ReadOutcome::Damaged);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error 104100: パックファイル中に破損ファイルが見つかりました。\\n\\n"
              "PacFile = .\\pac\\data.qpf\\nFile = qmbin\\x.qbn\n");
    EXPECT_EQ(game.run.quit, 1);

    std::filesystem::remove(game.folder / "pac/data.qpf");
    // With the pack gone, the same record reads as Failed and the reporter keeps code 901040.
    EXPECT_EQ(game.files.read(record, "qmbin\\x.qbn", out), ReadOutcome::Failed);
    EXPECT_EQ(game.reporter.last_code(), 901040);

    LookupRecord nothing;
    // A record that no lookup has filled also reads as Failed.
    EXPECT_EQ(game.files.read(nothing, "none", out), ReadOutcome::Failed);
}

} // namespace
} // namespace qelmar::resources
