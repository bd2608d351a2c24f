// qmtool's inputs that are not what they claim: an engine that is not one, a preview that is not
// a bitmap, pack entries that unpack to the same place or hold a NUL in their name, and compiled
// files whose tag is not the one compile writes.
#include <gtest/gtest.h>

#include "common/byte_writer.h"
#include "format/compiled_files.h"
#include "support/process.h"
#include "writer/pack_writer.h"

namespace qelmar::test {
namespace {

// Runs the built qmtool binary with args and returns its exit status, stdout and stderr.
ProcessResult qmtool(std::vector<std::string> args) {
    args.insert(args.begin(), QMTOOL_BINARY);
    return run_process(args);
}

// A bottom-up Windows bitmap: 40-byte header, `bits` per pixel, rows padded to 4 bytes.
std::vector<uint8_t> bitmap(int32_t width, int32_t height, uint16_t bits, size_t cut = 0) {
    // Rows are padded up to a multiple of 4 bytes. Width 3 at 24 bits needs 9 bytes, padded to 12;
    // with height 2 that is 24 bytes of pixels.
    uint32_t row = (uint32_t(width) * bits / 8 + 3) / 4 * 4, pixels = row * uint32_t(height);
    ByteWriter w;
    w.text("BM");
    // The total file size: the 54-byte headers plus the pixels, 78 bytes for the preview used
    // below.
    w.u32(54 + pixels);
    w.zeros(4);
    // Pixel data starts at 54: the 14-byte file header followed by the 40-byte info header.
    w.u32(54);
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(bits);
    // These 24 zeros fill the rest of the 40-byte info header: 4 + 4 + 4 + 2 + 2 + 24 = 40.
    w.zeros(24);
    w.zeros(pixels);
    std::vector<uint8_t> bytes = w.data();
    // Cutting the end leaves the pixel data short, so cut 1 gives a bitmap one byte shorter than
    // its header promises.
    bytes.resize(bytes.size() - cut);
    return bytes;
}

TEST(ToolEdges, BundleTakesOnlyTheEngineAndAPreviewBitmap) {
    TempFolder work;
    write_bytes(work / "game/qmbin/qmcfg.qbn", format::encode(format::Configuration{}));
    write_bytes(work / "text.txt", {'h', 'i'});
    write_bytes(work / "preview.bmp", bitmap(3, 2, 24));
    write_bytes(work / "deep.bmp", bitmap(3, 2, 32));
    write_bytes(work / "short.bmp", bitmap(3, 2, 24, 1));
    std::string game = (work / "game").string(), out = (work / "out").string();
    struct Case {
        std::vector<std::string> options;
        int exit_status;
        const char* message;
    } cases[] = {
        {{"--engine", QMTOOL_BINARY}, 1, "is not a qelmar executable"},
        {{"--engine", (work / "text.txt").string()}, 1, "is not a qelmar executable"},
        {{"--preview", (work / "text.txt").string()},
         1,
         "is not a Windows bitmap of 24 bits per pixel"},
        {{"--preview", (work / "deep.bmp").string()},
         1,
         "is not a Windows bitmap of 24 bits per pixel"},
        {{"--preview", (work / "short.bmp").string()},
         1,
         "is not a Windows bitmap of 24 bits per pixel"},
        {{"--engine", QELMAR_BINARY, "--preview", (work / "preview.bmp").string()}, 0, ""},
    };
    // Each case runs "bundle game out" with its options. The last option names the case in failure
    // output.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"bundle", game, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = qmtool(args);
        EXPECT_EQ(r.exit_status, c.exit_status) << c.options.back() << "\n" << r.err;
        // The success case has an empty message. find("") returns 0, so only its exit status is
        // really checked.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options.back() << "\n" << r.err;
    }
}

TEST(ToolEdges, UnpackNamesEachClashAndEachNameWhole) {
    TempFolder work;
    std::vector<writer::PackFile> files = {
        {"a.txt", 0, {'1'}},
        {"a.txt", 0, {'2'}},
        {"dir\\b.txt", 0, {'3'}},
        {"dir/b.txt", 0, {'4'}},
        {std::string("x\0y.txt", 7), 0, {'5'}},
    };
    write_bytes(work / "data.qpf", writer::write_pack(files).bytes);
    ProcessResult r = qmtool({"unpack", (work / "data.qpf").string(), (work / "out").string()});
    // Skipped entries make the exit status 1 even though other files were unpacked.
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("'a.txt' has the place of an earlier entry; skipped"), std::string::npos)
        << r.err;
    // A backslash and a slash in a name unpack to the same place, so dir/b.txt clashes with
    // dir\b.txt.
    EXPECT_NE(r.err.find("'dir/b.txt' has the place of an earlier entry; skipped"),
              std::string::npos)
        << r.err;
    // The NUL is written as \x00 in the message, so the name is reported whole.
    EXPECT_NE(r.err.find("'x\\x00y.txt' names a place outside the folder"), std::string::npos)
        << r.err;
    // Two of the five entries unpack: the first a.txt and dir\b.txt. The other three are skipped.
    EXPECT_NE(r.out.find("2 of 5 files unpacked"), std::string::npos) << r.out;
    // The earlier entry keeps the place, so these files hold '1' and '3', not '2' and '4'.
    EXPECT_EQ(read_text(work / "out/a.txt"), "1");
    EXPECT_EQ(read_text(work / "out/dir/b.txt"), "3");
}

TEST(ToolEdges, DisasmNamesTheFileTagsCompileDoesNotWrite) {
    TempFolder work;
    format::Game game;
    game.scripts.push_back({});
    game.labels.push_back({"SYSTEM_START", 0, 0, 0, 0, std::nullopt});
    ASSERT_TRUE(format::write_game(game, work / "game"));
    ProcessResult r = qmtool({"disasm", (work / "game").string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // An unchanged game disassembles with nothing on stderr.
    EXPECT_EQ(r.err, "");

    for (const char* name : {"qmbin/qme.qbn", "qmbin/qmt00000.qbn"}) {
        std::string bytes = read_text(work / "game" / name);
        // Overwrites the first four bytes, the file tag, leaving the rest of each file unchanged.
        bytes.replace(0, 4, "ABCD");
        write_bytes(work / "game" / name, {bytes.begin(), bytes.end()});
    }
    r = qmtool({"disasm", (work / "game").string()});
    // A foreign tag is reported but does not fail disassembly: the exit status stays 0.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("qmbin\\qme.qbn has the file tag 'ABCD' where compile writes 'QMEF'"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("qmbin\\qmt00000.qbn has the file tag 'ABCD' where compile writes 'QMBC'"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace qelmar::test
