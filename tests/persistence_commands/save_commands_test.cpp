// SAVE, LOAD and SAVECLEAR in a running game.
#include "game_run.h"
#include "persistence/save_format.h"
#include "resources/disk.h"
#include "support/save_writer.h"

namespace qelmar::test {
namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing folder give an empty list instead of throwing, and
// sorting makes the comparison independent of directory order.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// SAVE with DNO but no FILE only prepares a block. The test expects blocks 2 and 3 to reach
// slot1.sd along with the write of block 4, and expects block 1, written earlier, to survive that
// write.
TEST(SaveCommands, VariablesGoIntoASaveFileAndComeBack) {
    GameRun game(R"(
global int score = 42
global int grid[2][3] = 4
global str names[3] = "x"
global real ratio = 1.5
global int copy
global int grid2[2][3]
global str back[3] = "-"
global real ratio2
*SYSTEM_START
LET grid[1][2] = 9
LET names[1] = "山田"
SAVE FILE="slot1", DNO=1, VAR=score
SAVE DNO=2, VAR=grid[]
SAVE DNO=3, VAR=names[1]
SAVE FILE="Slot1.SD", DNO=4, VAR=ratio
LET score = 0
LOAD FILE="slot1", DNO=1, VAR=copy
LOAD FILE="SLOT1", DNO=2, VAR=grid2[]
LOAD FILE="slot1.sd", DNO=3, VAR=back[2]
LOAD FILE="slot1", DNO=4, VAR=ratio2
END
)");
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    EXPECT_EQ(game.integer("copy"), 42);
    // grid is 2 by 3, so [1][2] is flat element 1*3+2 = 5; every other element keeps the initial
    // 4.
    EXPECT_EQ(game.integer("grid2", 5), 9);
    EXPECT_EQ(game.integer("grid2", 0), 4);
    // One element saved from names[1] loads into a different element, back[2], and the Japanese
    // text comes back unchanged.
    EXPECT_EQ(game.text("back", 2), "山田");
    EXPECT_EQ(game.text("back", 1), "-");
    EXPECT_EQ(game.real("ratio2"), 1.5);
    // One file for every spelling of its name.
    EXPECT_EQ(files_in(game.save_folder()), std::vector<std::string>{"slot1.sd"});
}

// a has kind 1; b, c and r have kind 2, and r is the only real.
TEST(SaveCommands, CategoryFlagsSaveEveryVariableOfAKindByteAndType) {
    GameRun game(R"(
global int a = 1 @kind(1)
global int b = 2 @kind(2)
global int c = 3 @kind(2)
global real r = 0.5 @kind(2)
*SYSTEM_START
SAVE FILE="group", DNO=1, INT2=1
SAVE FILE="group", DNO=2, INT1=1, REAL2=1
LET a = 10
LET b = 20
LET c = 30
LET r = 9.5
LOAD FILE="group", DNO=1
LOAD FILE="group", DNO=2
END
)");
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    // a keeps 10 because block 2 holds only r, while INT2=1 in block 1 brought back b and c.
    EXPECT_EQ(game.integer("a"), 10);
    EXPECT_EQ(game.integer("b"), 2);
    EXPECT_EQ(game.integer("c"), 3);
    EXPECT_EQ(game.real("r"), 0.5); // kind byte 2 (the highest) and type real (the highest)
}

// MEM=3 and MEM=4 are memory slots, filled by SAVE MEM with DNO and VAR.
TEST(SaveCommands, MemorySlotsAndTheirArchive) {
    GameRun game(R"(
global int x = 1
global int y
*SYSTEM_START
SAVE MEM=3, DNO=1, VAR=x
SAVE MEM=99999
SAVE FILE="all"
LET x = 2
SAVE MEM=3, DNO=1, VAR=x
SAVE MEM=4, DNO=1, VAR=x
LOAD FILE="all", DNO=1024
LOAD MEM=3, DNO=1, VAR=y
END
)");
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    // Slot 3 gives 1, its value when the archive was saved, not the 2 written afterwards, so
    // loading the archive replaced the slots.
    EXPECT_EQ(game.integer("y"), 1);
    EXPECT_TRUE(game.engine().saves.memory_slot(4).empty()); // empty when the archive was made
}

TEST(SaveCommands, LayerPicturesKeepTheirAlphaFlag) {
    GameRun game(R"(
*SYSTEM_START
SAVE FILE="pic", DNO=1, LAYER="bg", LAYERNO=3
LOAD FILE="pic", DNO=1, LAYER="copy"
END
)");
    // Setting each pixel byte to i*7 makes the bytes differ from each other, so a copy of the
    // wrong layer or in the wrong order would not match; LAYERNO=3 selects the layer named "bg.3".
    FakeLayers::Layer& bg = game.layers->add("bg.3", 2, 2, true);
    for (size_t i = 0; i < bg.picture.bytes.size(); ++i) bg.picture.bytes[i] = uint8_t(i * 7);
    game.layers->add("copy", 1, 1, false);
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    const FakeLayers::Layer& copy = game.layers->layers["copy"];
    // The 1-by-1 layer without alpha is recreated once to take on the saved picture's width and
    // alpha flag.
    EXPECT_EQ(copy.recreated, 1);
    EXPECT_TRUE(copy.alpha);
    EXPECT_EQ(copy.picture.width, 2);
    EXPECT_EQ(copy.picture.bytes, game.layers->layers["bg.3"].picture.bytes);
}

// Without SAVECLEAR, preparing block 5 twice reports 102170, as the Reports test shows; here the
// run ends with 0 and block 5 is prepared again.
TEST(SaveCommands, SaveClearDiscardsPreparedBlocks) {
    GameRun game(R"(
global int x = 1
*SYSTEM_START
SAVE DNO=5, VAR=x
SAVECLEAR
SAVE DNO=5, VAR=x
END
)");
    game.run();
    EXPECT_EQ(game.last_report(), 0);
    EXPECT_TRUE(game.engine().saves.prepared(5));
}

TEST(SaveCommands, Reports) {
    struct Case {
        const char* what;
        const char* script;
        int code;
    };
    // Each case starts a fresh game with x, the arrays a3 and a4, the text s and a layer "bg".
    const Case cases[] = {
        {"a block prepared twice", "SAVE DNO=5, VAR=x\nSAVE DNO=5, VAR=x", 102170},
        {"a name of 33 bytes", "SAVE FILE=\"abcdefghijabcdefghijabcdefghijabc\", DNO=1, VAR=x",
         102160},
        {"a name with a folder", "SAVE FILE=\"sub/a\", DNO=1, VAR=x", 102150},
        {"a missing block", "SAVE FILE=\"f\", DNO=1, VAR=x\nLOAD FILE=\"f\", DNO=2, VAR=x", 102110},
        {"a missing file", "LOAD FILE=\"none\", DNO=1, VAR=x", 102100},
        {"a missing layer", "SAVE DNO=1, LAYER=\"nothing\"", 101250},
        {"a memory slot out of range", "SAVE MEM=500, DNO=1, VAR=x", 101000},
        {"a picture into a variable",
         "SAVE FILE=\"f\", DNO=1, LAYER=\"bg\"\nLOAD FILE=\"f\", DNO=1, VAR=x", 108050},
        {"a variable into a layer",
         "SAVE FILE=\"f\", DNO=1, VAR=x\nLOAD FILE=\"f\", DNO=1, LAYER=\"bg\"", 108100},
        {"an array of other sizes",
         "SAVE FILE=\"f\", DNO=1, VAR=a3[]\nLOAD FILE=\"f\", DNO=1, VAR=a4[]", 108090},
        {"a text into an integer", "SAVE FILE=\"f\", DNO=1, VAR=s\nLOAD FILE=\"f\", DNO=1, VAR=x",
         102120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun game(
            std::string("global int x = 1\nglobal int a3[3]\nglobal int a4[4]\nglobal str s\n"
                        "*SYSTEM_START\n") +
            c.script + "\nEND\n");
        game.layers->add("bg", 1, 1, false);
        game.run();
        EXPECT_EQ(game.last_report(), c.code);
        // Each of these reports also ends the game.
        EXPECT_TRUE(game.quit());
    }
}

// The save file already on disk is not in the save format, so reading it before the write fails.
TEST(SaveCommands, AFailedWriteKeepsTheFileAndTheBlocks) {
    GameRun game(R"(
global int x = 1
*SYSTEM_START
SAVE FILE="broken", DNO=1, VAR=x
END
)");
    std::vector<uint8_t> broken = {'N', 'O', 'P', 'E', 1, 2, 3};
    fs::create_directories(game.save_folder());
    write_bytes(game.save_folder() / "broken.sd", broken);
    game.run();
    EXPECT_EQ(game.last_report(), 108030);
    std::vector<uint8_t> after;
    ASSERT_TRUE(resources::read_file(game.save_folder() / "broken.sd", after));
    // The unreadable file is left byte for byte as it was, and the block stays prepared for a
    // later attempt.
    EXPECT_EQ(after, broken);
    EXPECT_TRUE(game.engine().saves.prepared(1));
}

TEST(SaveCommands, ASuspectTextStopsTheLoadWithAWarning) {
    GameRun game(R"(
global str s[2] = "old"
global int after
*SYSTEM_START
LOAD FILE="suspect", DNO=1, VAR=s[]
LET after = 1
END
)");
    fs::create_directories(game.save_folder());
    // The block's second text is 4097 bytes long, while the first, "new", would fit s[0].
    write_bytes(
        game.save_folder() / "suspect.sd",
        saves::save_file(
            {{1, saves::body(0, 1000, saves::texts({2}, {"new", std::string(4097, 'a')}))}}));
    game.run();
    ASSERT_EQ(game.dialogs.shown.size(), 1u);
    EXPECT_NE(game.dialogs.shown[0].find("不正セーブファイルの可能性"), std::string::npos);
    // The dialog names the file with a backslash between folder and name, whatever separator the
    // platform uses.
    EXPECT_NE(game.dialogs.shown[0].find("save\\suspect.sd"), std::string::npos);
    EXPECT_EQ(game.text("s", 0), "old"); // nothing of the block was taken
    EXPECT_EQ(game.integer("after"), 1); // the warning ends the command, not the game
    // The warning is only a dialog, so the last report stays 0.
    EXPECT_EQ(game.last_report(), 0);
}

} // namespace
} // namespace qelmar::test
