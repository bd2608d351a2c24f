// Games whose data lies in packs, packed executables and screensavers, run as a player runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/byte_writer.h"
#include "resources/disk.h"
#include "support/pe_image.h"
#include "support/process.h"
#include "format/compiled_files.h"
#include "writer/pack_writer.h"
#include "writer/packed_executable.h"

namespace qelmar {
namespace {
namespace fs = std::filesystem;

// Name of the configuration entry inside a pack, with backslashes; the loose copy of the same file
// is written as qmbin/qmcfg.qbn with forward slashes.
const std::string kConfigName = "qmbin\\qmcfg.qbn";

// Encodes a default configuration with only the width changed; the default 640 is a width the runs
// accept, and kNarrow is one they refuse.
std::vector<uint8_t> config(int width = 640) {
    format::Configuration config;
    config.width = width;
    return format::encode(config);
}
const int kNarrow = 127; // a width the configuration refuses with 901020

// Builds a pack whose only entry is the configuration under kConfigName and keeps only its bytes;
// options such as compression pass straight through to the writer.
std::vector<uint8_t> pack_of(std::vector<uint8_t> configuration,
                             const writer::PackOptions& options = {}) {
    return writer::write_pack({{kConfigName, 0, std::move(configuration)}}, options).bytes;
}

// The game path comes after the fixed switches and before any extra arguments, so a test can add
// switches meant for the run itself.
test::ProcessResult run(const std::string& game, std::vector<std::string> more = {},
                        const fs::path& cwd = {}) {
    std::vector<std::string> args = {QELMAR_BINARY, "--headless", "--virtual-time",
                                     "--frames",    "3",          game};
    args.insert(args.end(), more.begin(), more.end());
    return test::run_process(args, cwd);
}

// No game path is given here: the executable is expected to find its game in its own bytes.
test::ProcessResult run_executable(const fs::path& exe, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {exe.string(), "--headless", "--virtual-time", "--frames", "3"};
    args.insert(args.end(), more.begin(), more.end());
    return test::run_process(args);
}

// Adds owner execute permission so that run_process can start the file directly.
void write_executable(const fs::path& path, const std::vector<uint8_t>& bytes) {
    test::write_bytes(path, bytes);
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

// The engine's own binary, used as the base to which a pack is appended.
std::vector<uint8_t> engine_bytes() {
    std::vector<uint8_t> bytes;
    resources::read_file(QELMAR_BINARY, bytes);
    return bytes;
}

// Each width runs once from a loose file and once from pac/data.qpf; status and stderr must match
// exactly, and only kNarrow ends with status 1.
TEST(PackedGames, AConfigurationInAPackRunsLikeALooseOne) {
    for (int width : {640, kNarrow}) {
        test::TempFolder loose, packed;
        test::write_bytes(loose / "qmbin/qmcfg.qbn", config(width));
        test::write_bytes(packed / "pac/data.qpf", pack_of(config(width)));
        auto a = run(loose.path().string()), b = run(packed.path().string());
        EXPECT_EQ(a.exit_status, b.exit_status) << width;
        EXPECT_EQ(a.err, b.err) << width;
        EXPECT_EQ(b.exit_status, width == kNarrow ? 1 : 0) << b.err;
    }
}

// Both packs hold an entry with the same name, and the outcome follows update1.qpf: a narrow
// update over a 640 base gives 1 and an error 901020 line, while a 640 update over a narrow base
// gives 0.
TEST(PackedGames, UpdatePacksReplaceTheBasePacksEntries) {
    for (bool update_is_narrow : {true, false}) {
        test::TempFolder game;
        test::write_bytes(game / "data.qpf", pack_of(config(update_is_narrow ? 640 : kNarrow)));
        test::write_bytes(game / "update1.qpf", pack_of(config(update_is_narrow ? kNarrow : 640)));
        auto r = run(game.path().string());
        EXPECT_EQ(r.exit_status, update_is_narrow ? 1 : 0) << r.err;
        // rfind with position 0 only matches at the start, so this tests that stderr begins with
        // the error line.
        EXPECT_EQ(r.err.rfind("error 901020: ", 0) == 0, update_is_narrow) << r.err;
    }
}

// Stored compression keeps the entry's bytes unchanged in the pack, so flips at data_positions[0]
// plus an offset hit known places: 20 lies in the first kilobyte and 2500 in the third. One
// damaged block still runs cleanly, two end the run.
TEST(PackedGames, OneDamagedKilobyteIsRepairedTwoStopTheGame) {
    auto padded = config();
    padded.resize(3000, 0); // three blocks; the reader ignores what follows the configuration
    writer::PackOptions stored;
    stored.compression = writer::Compression::Stored;
    auto written = writer::write_pack({{kConfigName, 0, padded}}, stored);
    for (int blocks : {1, 2}) {
        test::TempFolder game;
        // A fresh copy each time, so the single flip of the first pass does not carry into the
        // second.
        auto bytes = written.bytes;
        bytes[written.data_positions[0] + 20] ^= 0x40;
        if (blocks == 2) bytes[written.data_positions[0] + 2500] ^= 0x40;
        test::write_bytes(game / "data.qpf", bytes);
        auto r = run(game.path().string());
        if (blocks == 1) {
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.exit_status, 1);
            // Each \\n in the expected text is a backslash followed by n, not a line break; only
            // the final \n is a real line end.
            EXPECT_EQ(r.err, "error 104100: パックファイル中に破損ファイルが見つかりました。\\n\\n"
                             "PacFile = .\\data.qpf\\nFile = qmbin\\qmcfg.qbn\n");
        }
    }
}

// Two packs in one folder that both hold kConfigName are a duplicate and give error 104150. A pack
// cut short fails the survey with a plain message and no error code.
TEST(PackedGames, SurveyFailuresStopTheGame) {
    test::TempFolder game;
    test::write_bytes(game / "a.qpf", pack_of(config()));
    test::write_bytes(game / "b.qpf", pack_of(config()));
    auto r = run(game.path().string());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(
        r.err,
        "error 104150: パックファイル内のファイル\\n[qmbin\\qmcfg.qbn]が\\n重複しています。\n");

    test::TempFolder cut;
    auto bytes = pack_of(config());
    // 40 bytes is too little for the survey to read the pack.
    bytes.resize(40);
    test::write_bytes(cut / "data.qpf", bytes);
    r = run(cut.path().string());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "message: パックファイルの調査に失敗しました。\n");
}

// The folder run exits 1 because the loose narrow file wins over data.qpf. The same pack appended
// to the engine exits 0 beside that same loose file.
TEST(PackedExecutables, TheAppendedGameWinsOverLooseFiles) {
    test::TempFolder folder;
    // A loose configuration beside the game wins in a game folder, not in a packed executable.
    test::write_bytes(folder / "qmbin/qmcfg.qbn", config(kNarrow));
    test::write_bytes(folder / "data.qpf", pack_of(config()));
    EXPECT_EQ(run(folder.path().string()).exit_status, 1);

    // The executable is written into the folder that holds the loose narrow configuration.
    write_executable(folder / "mygame", writer::append_game(engine_bytes(), pack_of(config())));
    auto r = run_executable(folder / "mygame");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Given to a plain qelmar it runs too.
    r = run((folder / "mygame").string());
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// A Windows executable of the engine with a game appended: resource "QM_RES" 201 holds the
// offset of the appended data, "QM_BIN" 148 must be there with at most 4 bytes.
std::vector<uint8_t> windows_game(bool with_res, std::vector<uint8_t> qm_bin) {
    // Builds a PE image holding the requested resources; the QM_RES data is the u32 written by r.
    auto image = [&](uint32_t appended) {
        std::vector<test::PeResource> resources;
        ByteWriter r;
        r.u32(appended);
        if (with_res) resources.push_back({u"QM_RES", 201, r.data()});
        if (!qm_bin.empty()) resources.push_back({u"QM_BIN", 148, qm_bin});
        return test::make_pe_image(resources);
    };
    // The first call, with offset 0, only measures the image. The second stores that size as the
    // offset where the appended pack begins; the stored value is four bytes either way.
    auto pe = image(uint32_t(image(0).size()));
    auto bundled = writer::append_game(pe, pack_of(config()));
    // The 16 bytes cut here are what append_game puts after the pack, so the engine has to find
    // the pack through QM_RES instead.
    bundled.resize(bundled.size() - 16); // a Windows executable has no trailer
    return bundled;
}

TEST(PackedExecutables, WindowsExecutablesOfTheEngineRun) {
    test::TempFolder folder;
    struct Case {
        bool with_res;
        std::vector<uint8_t> qm_bin;
        int status;
        std::string err;
    } cases[] = {
        {true, {1, 0, 0, 0}, 0, ""},
        {true, {1, 2, 3, 4, 5}, 1, "message: IDR miss.\n"},
        {true, {}, 1, "message: IDR miss.\n"},
        {false, {1}, 1, "message: FS\n"},
    };
    // All cases overwrite the same game.exe: QM_BIN of 4 bytes runs. A QM_BIN of 5 bytes or none
    // gives "IDR miss.", and a missing QM_RES gives "FS".
    for (const auto& c : cases) {
        test::write_bytes(folder / "game.exe", windows_game(c.with_res, c.qm_bin));
        auto r = run((folder / "game.exe").string());
        // The QM_BIN size labels a failing case.
        EXPECT_EQ(r.exit_status, c.status) << c.qm_bin.size();
        EXPECT_EQ(r.err, c.err);
    }
    test::write_bytes(folder / "notes.txt", {'h', 'i'});
    // A file that is neither a folder nor an executable of the engine ends with status 2.
    EXPECT_EQ(run((folder / "notes.txt").string()).exit_status, 2);
}

// The saver carries 64 zero bytes as a third part next to the pack. Its narrow configuration makes
// any switch that starts the game end with error 901020.
TEST(PackedExecutables, ScreensaverSwitches) {
    test::TempFolder folder;
    std::vector<uint8_t> preview(64, 0);
    // The game refuses its configuration, so that a run that starts it shows.
    write_executable(folder / "saver",
                     writer::append_game(engine_bytes(), pack_of(config(kNarrow)), preview));
    // The about text is the same for no switch, /c:1234 and -C; /p and /a with a number end
    // silently with 0.
    const std::string about = "message [情報]: スクリーンセーバー\\n\\nVersion 1.00\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{}, 0, about},
        {{"/c:1234"}, 0, about},
        {{"-C"}, 0, about},
        {{"/p", "1234"}, 0, ""},
        {{"/a", "1234"}, 0, ""},
        {{"/s"}, 1, "error 901020"}, // runs the game
        {{"/p"}, 1, "error 901020"}, // a preview without its window: runs the game
    };
    for (const auto& c : cases) {
        auto r = run_executable(folder / "saver", c.args);
        // Labels a failing case by its first switch.
        std::string what = c.args.empty() ? "no switch" : c.args[0];
        EXPECT_EQ(r.exit_status, c.status) << what;
        // Cases that end with 1 compare only a prefix of stderr as long as the expected text;
        // cases that end with 0 compare the whole of stderr.
        EXPECT_EQ(r.err.substr(0, c.status ? c.err.size() : std::string::npos), c.err) << what;
    }
}

} // namespace
} // namespace qelmar
