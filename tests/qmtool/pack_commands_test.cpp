// qmtool pack, unpack, list, verify and bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/sjis.h"
#include "qmtool/subcommands.h"
#include "resources/disk.h"
#include "support/process.h"
#include "format/compiled_files.h"
#include "writer/pack_writer.h"

namespace qelmar::qmtool {
namespace {
namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::vector<uint8_t> bytes;
    resources::read_file(path, bytes);
    return bytes;
}

// Copies a few hundred kilobytes of the system's pictures, sounds and texts into `game`, under
// lower-case names (pack names are lower-case). Returns the number of files copied.
size_t copy_system_files(const fs::path& game) {
    const std::vector<std::string> extensions = {".png", ".jpg", ".gif", ".bmp", ".wav",
                                                 ".ogg", ".svg", ".txt", ".html"};
    // The copying stops at 400 KiB in all or at 300 files. The error_code forms of the iterator
    // make an unreadable folder end the loop instead of throwing.
    size_t budget = 400 * 1024, copied = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it("/usr/share", fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end && budget > 0 && copied < 300; it.increment(ec)) {
        std::error_code type_ec;
        // Symbolic links are skipped, so only regular files are copied.
        if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
        std::string ext = it->path().extension().string();
        // The extension is lower-cased, so ".PNG" matches the list and the copy gets a lower-case
        // name.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        uintmax_t size = it->file_size(type_ec);
        if (type_ec || size > 64 * 1024 || size > budget ||
            std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
            continue;
        // Names come from the counter, so no two copies clash: the third file copied, a ".PNG",
        // becomes game/png/2.png.
        fs::path target = game / ext.substr(1) / (std::to_string(copied) + ext);
        fs::create_directories(target.parent_path());
        // A failed copy is skipped without using up budget or a number.
        if (!fs::copy_file(it->path(), target, type_ec)) continue;
        budget -= size;
        ++copied;
    }
    return copied;
}

// Runs the tool with standard output captured, hands the printed text to `out` when it is given,
// and returns the exit status.
int qmtool(const Args& args, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    int status = run_qmtool(args);
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return status;
}

TEST(PackTool, PackThenUnpackGivesBackEveryFileByteForByte) {
    test::TempFolder work;
    fs::path game = work / "game";
    size_t copied = copy_system_files(game);
    // The round trip needs at least 10 copied files to be worth running.
    if (copied < 10) GTEST_SKIP() << "too few files under /usr/share";
    // A name with Japanese characters travels as Shift-JIS inside the pack.
    test::write_bytes(game / "音声" / "ソース.wav", {1, 2, 3});
    std::string pack = (work / "game.qpf").string();
    ASSERT_EQ(qmtool({"pack", game.string(), pack}), 0);
    std::string listing;
    ASSERT_EQ(qmtool({"list", pack}, &listing), 0);
    // The listing shows names with backslash separators, and it holds both zlib and stored
    // entries.
    EXPECT_NE(listing.find("音声\\ソース.wav"), std::string::npos);
    EXPECT_NE(listing.find(" zlib "), std::string::npos);
    EXPECT_NE(listing.find(" stored "), std::string::npos);
    EXPECT_EQ(qmtool({"verify", pack}), 0);

    fs::path unpacked = work / "unpacked";
    ASSERT_EQ(qmtool({"unpack", pack, unpacked.string()}), 0);
    size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (!entry.is_regular_file()) continue;
        fs::path relative = entry.path().lexically_relative(game);
        EXPECT_EQ(file_bytes(unpacked / relative), file_bytes(entry.path())) << relative;
        ++compared;
    }
    // The files compared are the copies plus the one .wav written by hand; unpacking must produce
    // exactly that many, so no extra files appear.
    EXPECT_EQ(compared, copied + 1);
    size_t unpacked_count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(unpacked))
        unpacked_count += entry.is_regular_file();
    EXPECT_EQ(unpacked_count, compared);
}

TEST(PackTool, VerifyAndListNameDamagedEntries) {
    test::TempFolder work;
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7919 >> 3);
    writer::PackOptions stored;
    stored.compression = writer::Compression::Stored;
    auto written = writer::write_pack({{"ok.bin", 0, data}, {"hurt.bin", 0, data}}, stored);
    auto one_block = written.bytes, two_blocks = written.bytes;
    // A single flipped bit at offset 100 of hurt.bin's data can be repaired from the parity data,
    // while flips at both 100 and 4000 cannot. Verify exits 1 in both cases, and list still exits
    // 0.
    one_block[written.data_positions[1] + 100] ^= 1;
    two_blocks[written.data_positions[1] + 100] ^= 1;
    two_blocks[written.data_positions[1] + 4000] ^= 1;
    test::write_bytes(work / "one.qpf", one_block);
    test::write_bytes(work / "two.qpf", two_blocks);

    std::string out;
    EXPECT_EQ(qmtool({"verify", (work / "one.qpf").string()}, &out), 1);
    EXPECT_EQ(out, "hurt.bin: checksum fails; the parity data repairs it\n"
                   "2 entries: 1 intact, 1 repairable, 0 damaged\n");
    EXPECT_EQ(qmtool({"verify", (work / "two.qpf").string()}, &out), 1);
    EXPECT_EQ(out, "hurt.bin: checksum fails; it cannot be repaired\n"
                   "2 entries: 1 intact, 0 repairable, 1 damaged\n");
    EXPECT_EQ(qmtool({"list", (work / "two.qpf").string()}, &out), 0);
    EXPECT_NE(out.find("damaged    hurt.bin"), std::string::npos) << out;

    // Unpacking repairs what it can and skips the rest.
    EXPECT_EQ(qmtool({"unpack", (work / "one.qpf").string(), (work / "one").string()}), 0);
    EXPECT_EQ(file_bytes(work / "one" / "hurt.bin"), data);
    EXPECT_EQ(qmtool({"unpack", (work / "two.qpf").string(), (work / "two").string()}), 1);
    EXPECT_FALSE(fs::exists(work / "two" / "hurt.bin"));
    EXPECT_EQ(file_bytes(work / "two" / "ok.bin"), data);
}

TEST(PackTool, UnpackKeepsEveryFileInsideTheFolder) {
    test::TempFolder work;
    // The first four names would leave the target folder (a parent step, a leading separator, a
    // drive prefix), and only "fine\\e.txt" stays inside it.
    auto pack = writer::write_pack({{"..\\escape.txt", 0, {1}},
                                    {"\\absolute.txt", 0, {2}},
                                    {"a\\..\\..\\b.txt", 0, {3}},
                                    {"c:\\d.txt", 0, {4}},
                                    {"fine\\e.txt", 0, {5}}});
    test::write_bytes(work / "evil.qpf", pack.bytes);
    fs::path target = work / "inner" / "out";
    EXPECT_EQ(qmtool({"unpack", (work / "evil.qpf").string(), target.string()}), 1);
    size_t files = 0;
    // Every file under the whole work folder is counted, so anything written outside the target
    // but still inside work would show up in the count.
    for (const auto& entry : fs::recursive_directory_iterator(work.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2u); // the pack and fine/e.txt
    EXPECT_TRUE(fs::exists(target / "fine" / "e.txt"));
}

TEST(PackTool, ArgumentsAndUnreadableInputs) {
    test::TempFolder work;
    for (const char* command : {"pack", "unpack", "list", "verify", "bundle"}) {
        // With no arguments each subcommand exits 2; with --help it prints usage starting "Usage:
        // qmtool <command>" to standard output and exits 0.
        EXPECT_EQ(qmtool({command}), 2) << command;
        std::string help;
        EXPECT_EQ(qmtool({command, "--help"}, &help), 0);
        EXPECT_EQ(help.rfind("Usage: qmtool " + std::string(command), 0), 0u) << help;
    }
    test::write_bytes(work / "not-a-pack.qpf", {'Z', 'I', 'P'});
    // An unreadable pack or a missing source folder exits 1.
    EXPECT_EQ(qmtool({"list", (work / "not-a-pack.qpf").string()}), 1);
    EXPECT_EQ(qmtool({"pack", (work / "missing").string(), (work / "x.qpf").string()}), 1);
    // Two files whose pack names are the same.
    test::write_bytes(work / "clash" / "A.png", {1});
    test::write_bytes(work / "clash" / "a.png", {2});
    // A.png and a.png get the same lower-case pack name, so packing fails and no pack file is left
    // behind.
    EXPECT_EQ(qmtool({"pack", (work / "clash").string(), (work / "clash.qpf").string()}), 1);
    EXPECT_FALSE(fs::exists(work / "clash.qpf"));
}

TEST(PackTool, BundledGameRunsByItself) {
    test::TempFolder work;
    // A default configuration file is enough of a game for the bundle to start.
    test::write_bytes(work / "game" / "qmbin" / "qmcfg.qbn", format::encode(format::Configuration{}));
    fs::path bundled = work / "out" / "mygame";
    fs::create_directories(bundled.parent_path());
    ASSERT_EQ(
        qmtool({"bundle", (work / "game").string(), bundled.string(), "--engine", QELMAR_BINARY}),
        0);
    // It runs from any folder: the game is inside it.
    auto run = test::run_process(
        {bundled.string(), "--headless", "--virtual-time", "--frames", "3"}, work.path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // A bundled engine cannot carry a second game.
    EXPECT_EQ(qmtool({"bundle", (work / "game").string(), (work / "twice").string(), "--engine",
                      bundled.string()}),
              1);
}

} // namespace
} // namespace qelmar::qmtool
