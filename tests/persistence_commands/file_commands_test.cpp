// FILEREAD, FILEOP, FILEINFO and MOVIEINFO in a running game.
#include <sys/stat.h>

#include "game_run.h"
#include "resources/disk.h"
#include "writer/pack_writer.h"

namespace qelmar::test {
namespace {

namespace fs = std::filesystem;

// Returns "(missing)" when the file cannot be read, so an expected text can never match an absent
// file; the bytes are taken as they are, with no change of encoding.
std::string read_all(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (!resources::read_file(path, bytes)) return "(missing)";
    return std::string(bytes.begin(), bytes.end());
}

// The file on disk is "Data/Table.csv", and the three FILEREAD names differ from it only in case,
// so each of them has to find it by ignoring case.
TEST(FileCommands, FileReadFillsAStringArrayAndCounts) {
    GameRun game(R"(
global str fields[6] = "-"
global int count
global real real_count
*SYSTEM_START
FILEREAD "Data/Table.CSV", READ=1, VAR=fields[]
FILEREAD "data/table.csv", COUNT=1, VAR=count
FILEREAD "DATA/TABLE.CSV", COUNT=1, VAR=real_count
END
)",
                 {{"Data/Table.csv", "a,b\r\nc\r\n\r\n"}});
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    std::vector<std::string> fields;
    for (int k = 0; k < 6; ++k) fields.push_back(game.text("fields", k));
    // Only the first four elements are written; the last two keep their initial "-", so READ=1
    // leaves the elements past what it fills untouched.
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b", "", "", "-", "-"}));
    // COUNT=1 gives the same count, 4, whether its variable is an integer or a real.
    EXPECT_EQ(game.integer("count"), 4);
    EXPECT_EQ(game.real("real_count"), 4.0);
}

// The folder on disk is "CG" and the file is "ReadMe.txt", so the lookups of "cg" and
// "cg/readme.txt" succeed only by ignoring case.
TEST(FileCommands, FileInfoAnswersForFoldersFilesImagesAndSounds) {
    GameRun game(R"(
global int r[9] = -1
global str program = "-"
*SYSTEM_START
FILEINFO FOLDER="cg", EXIST=1, VAR=r[0]
FILEINFO FOLDER="missing", EXIST=1, VAR=r[1]
FILEINFO FILE="cg/readme.txt", EXIST=1, VAR=r[2]
FILEINFO FILE="cg/readme.txt", SIZE=1, VAR=r[3]
FILEINFO IMAGE="bg01", EXIST=1, VAR=r[4]
FILEINFO IMAGE="bg02", EXIST=1, VAR=r[5]
FILEINFO SOUND="se/hit", EXIST=1, VAR=r[6]
FILEINFO FILE="nothing.txt", SIZE=1, VAR=r[7]
FILEINFO FOLDER="cg", PROGRAM=1, VAR=program
FILEINFO FOLDER="cg", PROGRAM=1, VAR=r[8]
END
)",
                 {{"CG/ReadMe.txt", "12345"}, {"se/hit.ogg", "ogg"}});
    // bg01 exists only inside a pack file, data.qpf, written before the run, so IMAGE= has to look
    // into packs as well as the folder; bg02 is in neither.
    writer::PackFile png{"bg01.png", 2, {1, 2, 3}};
    write_bytes(game.folder() / "data.qpf", writer::write_pack({png}).bytes);
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    std::vector<int64_t> r;
    for (int k = 0; k < 9; ++k) r.push_back(game.integer("r", k));
    // Element by element: folder found 1, missing folder 0, file found 1, size 5 for "12345",
    // packed image 1, absent image 0, "se/hit" found without its ".ogg" extension 1, size of an
    // absent file 0, and PROGRAM=1 into an integer 0.
    EXPECT_EQ(r, (std::vector<int64_t>{1, 0, 1, 5, 1, 0, 1, 0, 0}));
    // PROGRAM=1 into a string variable writes an empty text over its initial "-".
    EXPECT_EQ(game.text("program"), "");
}

TEST(FileCommands, FileOpMakesCopiesAndDeletes) {
    GameRun game(R"(
*SYSTEM_START
FILEOP FOLDER="out/a/b", MKDIR=1
FILEOP FILE="notes.txt", DEST="out/a/b/copy.txt", COPY=1
FILEOP FILE="notes.txt", DEST="out/a/b/copy2.txt", COPY=1
FILEOP FILE="save/old", DELETE=1
FILEOP FILE="notes.txt", DELETE=1
FILEOP FOLDER="empty", DELETE=1
FILEOP FOLDER="full", DELETE=1
END
)",
                 {{"notes.txt", "hello"}, {"save/old.sd", "x"}, {"full/keep.txt", "k"}});
    // The empty folder is made here because the file list given to GameRun only creates folders
    // that hold a file.
    fs::create_directory(game.folder() / "empty");
    game.run();
    // Refused deletes, such as that of notes.txt and of the non-empty "full" folder, still end the
    // run with report 0.
    EXPECT_EQ(game.last_report(), 0);
    EXPECT_EQ(read_all(game.folder() / "out/a/b/copy.txt"), "hello");
    EXPECT_FALSE(fs::exists(game.folder() / "save/old.sd"));
    EXPECT_TRUE(fs::exists(game.folder() / "notes.txt")); // only ".sd" files are deleted
    EXPECT_FALSE(fs::exists(game.folder() / "empty"));
    // A folder that still holds a file is left in place, together with its contents.
    EXPECT_TRUE(fs::exists(game.folder() / "full/keep.txt"));
}

// "bg" and "bg.2" are fake layers of 3 by 2 pixels with alpha; LAYERNO=2 selects the one named
// "bg.2".
TEST(FileCommands, FileOpExportsLayers) {
    GameRun game(R"(
*SYSTEM_START
FILEOP FILE="shots/one", LAYER="bg", BMP=1
FILEOP FILE="shots/two.PNG", LAYER="bg", LAYERNO=2
FILEOP FILE="shots/three", LAYER="bg", BMP=1, JPEG=1, QUALITY=0
END
)");
    fs::create_directory(game.folder() / "shots");
    game.layers->add("bg", 3, 2, true);
    game.layers->add("bg.2", 3, 2, true);
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    // A name with no extension gets ".bmp" with BMP=1; 78 bytes matches a 54-byte header plus two
    // rows of 12 bytes for the 3-pixel width.
    EXPECT_EQ(fs::file_size(game.folder() / "shots/one.bmp"), 78u);
    // A name that already has an extension is kept as written, case included; bytes 1 to 3 of a
    // PNG file spell "PNG".
    EXPECT_EQ(read_all(game.folder() / "shots/two.PNG").substr(1, 3), "PNG");
    // With both BMP=1 and JPEG=1 the file gets ".jpg" and starts with the JPEG start-of-image
    // marker.
    EXPECT_EQ(read_all(game.folder() / "shots/three.jpg").substr(0, 2), "\xFF\xD8");
}

TEST(FileCommands, FileOpStartsProgramsWithoutAShell) {
    GameRun game(
        R"(
*SYSTEM_START
FILEOP FILE="tools/record.sh", RUNWAIT=1, PARAM='one "two words"; touch evil'
END
)",
        {{"tools/record.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt\n"}});
    ::chmod((game.folder() / "tools/record.sh").c_str(), 0755);
    // The script is written with contents only, so the chmod above gives it the execute permission
    // it needs to be started directly.
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    // It ran in the game folder with the parameters as its arguments, and nothing else ran.
    EXPECT_EQ(read_all(game.folder() / "args.txt"), "[one]\n[two words;]\n[touch]\n[evil]\n");
    // PARAM is split at spaces, double quotes group words, and the semicolon stays inside an
    // argument; a shell would have run "touch evil" and created this file.
    EXPECT_FALSE(fs::exists(game.folder() / "evil"));
}

// The two .mpg files hold five bytes each and differ only in the last one; the test expects 255
// for the non-MPEG other.avi, 0 for a missing file and 0 for PLAYING=1 when no movie plays.
TEST(FileCommands, MovieInfoTellsTheMpegVersion) {
    GameRun game(R"(
global int v[5] = -1
*SYSTEM_START
MOVIEINFO FILE="mpeg2.mpg", VAR=v[0]
MOVIEINFO FILE="mpeg1.mpg", VAR=v[1]
MOVIEINFO FILE="other.avi", VAR=v[2]
MOVIEINFO FILE="missing.mpg", VAR=v[3]
MOVIEINFO PLAYING=1, VAR=v[4]
END
)",
                 {{"mpeg2.mpg", std::string("\0\0\1\xBA\x44", 5)},
                  {"mpeg1.mpg", std::string("\0\0\1\xBA\x21", 5)},
                  {"other.avi", "RIFF...."}});
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    std::vector<int64_t> v;
    for (int k = 0; k < 5; ++k) v.push_back(game.integer("v", k));
    EXPECT_EQ(v, (std::vector<int64_t>{2, 1, 255, 0, 0}));
}

TEST(FileCommands, FileOpPreloadsIntoTheMemoryCache) {
    GameRun game(R"(
*SYSTEM_START
FILEOP FILE="pic", CACHEIMAGE=2
END
)",
                 {{"pic.png", "png"}});
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    // The test expects CACHEIMAGE=2 to fill cache group 1, with the name completed to "pic.png"
    // from the file on disk.
    ASSERT_EQ(game.engine().files.cache().group(1).size(), 1u);
    EXPECT_EQ(game.engine().files.cache().group(1)[0].name, "pic.png");
}

// Every command refuses names that leave the game and save folders.
TEST(FileCommands, NamesOutsideTheFoldersAreRefused) {
    // Each script tries one command with a name that climbs out through "..", or with an absolute
    // path.
    const char* scripts[] = {
        "FILEREAD \"../secret.txt\", READ=1, VAR=s[]",
        "FILEINFO FILE=\"data/../../secret.txt\", EXIST=1, VAR=n",
        "FILEOP FILE=\"notes.txt\", DEST=\"../copy.txt\", COPY=1",
        "FILEOP FILE=\"/etc/passwd\", DEST=\"copy.txt\", COPY=1",
        "FILEOP FILE=\"../x\", DELETE=1",
        "FILEOP FOLDER=\"../made\", MKDIR=1",
        "FILEOP FILE=\"../shot\", LAYER=\"bg\"",
        "MOVIEINFO FILE=\"../movie.mpg\", VAR=n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // A fresh game for each script keeps one refusal from affecting the next; s and n give the
        // commands somewhere to store.
        GameRun game(std::string("global str s[2]\nglobal int n\n*SYSTEM_START\n") + script +
                         "\nEND\n",
                     {{"notes.txt", "hello"}});
        // The layer exists so that the export case reaches its name check instead of failing on a
        // missing layer.
        game.layers->add("bg", 1, 1, false);
        game.run();
        // Every refusal, whatever the command, gives the same report code.
        EXPECT_EQ(game.last_report(), 102150);
        // The parent folder is where a climbing copy or MKDIR would have landed.
        EXPECT_FALSE(fs::exists(game.folder().parent_path() / "copy.txt"));
        EXPECT_FALSE(fs::exists(game.folder().parent_path() / "made"));
    }
}

} // namespace
} // namespace qelmar::test
