// LAYER, LAYERDEL and LAYERGET in games run by an engine in memory: what they report, what
// LAYERGET reads for every selector, and what deleting frees.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "graphics/layers.h"
#include "support/source_game.h"

namespace qelmar {
namespace {

using test::SourceGame;

// A game whose SYSTEM thread runs `lines` once and then idles.
std::string game(const std::string& globals, const std::string& lines) {
    // The width and height set the main window at 128 × 32. The *IDLE loop keeps the SYSTEM thread
    // waiting after `lines`, so whether quit() is true after a run shows whether a report ended
    // the game.
    return "config width=128, height=32\n" + globals + "\n*SYSTEM_START\n" + lines +
           "\n*IDLE\nWAIT 60\nGOTO *IDLE\n";
}

// Each case runs in a fresh game. The expected code is the last report after two steps, and every
// one of these reports also ends the game.
TEST(Layer, ReportsWhatItCannotDo) {
    struct Case {
        const char* lines;
        int code;
    };
    // Lines joined by "\n" run two commands, and the second clashes with what the first made. The
    // 100010 cases use widths 8193, -4 and 9000, a height of 70000, or a later WIDTH=8200 on a
    // group. WIDTH=8192 alone passes in the next test, so 8192 is the largest accepted size.
    const Case cases[] = {
        {R"(LAYER "a b/c", NO=1, FILE="")", 100242},
        {R"(LAYER "new", FILE="")", 100240},
        {R"(LAYER "absent", X=1)", 101230},
        {R"(LAYER "missing/x", NO=1, FILE="")", 100230},
        {R"(LAYER "s", NO=1, SHARE="nothing")", 101250},
        {R"(LAYER "g/", ORDER=1, FILE="")", 101280},
        {"LAYER \"g/\", ORDER=1, WIDTH=4, HEIGHT=4\nLAYER \"g/\", FILE=\"\"", 101280},
        {R"(LAYER "x", NO=1, FILE="", WIDTH=4)", 100243},
        {"LAYER \"x\", NO=1, FILE=\"\"\nLAYER \"x\", NO=1, WIDTH=4, HEIGHT=4", 100244},
        {R"(LAYER "g/", ORDER=1, WIDTH=8193, HEIGHT=4)", 100010},
        {R"(LAYER "g/", ORDER=1, WIDTH=-4, HEIGHT=4)", 100010},
        {R"(LAYER "g/", ORDER=1, WIDTH=8192, HEIGHT=70000)", 100010},
        {R"(LAYER "x", NO=1, FILE="", WIDTH=9000, HEIGHT=1)", 100010},
        {"LAYER \"g/\", ORDER=1, WIDTH=4, HEIGHT=4\nLAYER \"g/\", WIDTH=8200", 100010},
        {R"(LAYERGET ":W0/", VAR=$1000, COLOR=1, POINTX=0)", 101295},
        {R"(LAYERDEL "a b/c")", 100242},
    };
    for (const Case& c : cases) {
        // The same unused global goes into every game, so the games differ only in their command
        // lines.
        SourceGame g(game("global int unused", c.lines));
        ASSERT_TRUE(g.started()) << c.lines;
        // Two steps are enough for the one-shot SYSTEM lines to run before *IDLE starts waiting.
        g->run(2);
        EXPECT_EQ(g->last_report(), c.code) << c.lines;
        EXPECT_TRUE(g->quit()) << c.lines;
    }
}

// These lines must leave last_report at 0 and the game still running. The OPTION case runs the
// same LAYER line that reports 101230 above, so switching @2 off is what silences it.
TEST(Layer, WhatIsAllowedReportsNothing) {
    const char* cases[] = {
        R"(LAYER "g/", ORDER=1, WIDTH=8192, HEIGHT=1)",
        R"(LAYER "g/", WIDTH=4)",             // a new group needs both sizes: nothing happens
        R"(LAYERDEL "absent", NO=3)",         // deleting what does not exist
        "OPTION @2=0\nLAYER \"absent\", X=1", // the error switch of LAYER is off
    };
    for (const char* lines : cases) {
        SourceGame g(game("global int unused", lines));
        g->run(2);
        EXPECT_EQ(g->last_report(), 0) << lines;
        EXPECT_FALSE(g->quit()) << lines;
    }
}

// The mask "m.1" has no size given, while "x" is 2 × 2. Only the third line joins them.
TEST(Layer, AMaskImageOfAnotherSizeEndsTheGameWithItsMessage) {
    SourceGame g(game("", "LAYER \"m\", NO=1, FILE=\"\"\n"
                          "LAYER \"x\", NO=1, FILE=\"\", WIDTH=2, HEIGHT=2\n"
                          "LAYER \"x\", NO=1, ALPHAMASK=\"m.1\""));
    // Stderr is captured only around run(), so the message has to be written while the lines
    // execute. No report code is checked, but the game still ends.
    testing::internal::CaptureStderr();
    g->run(2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("レイヤ画像とマスクレイヤ画像のサイズが異なります。"), std::string::npos);
    EXPECT_TRUE(g->quit());
}

// The four LAYER lines give "a" every property read below. X+=3 followed by X-=3 leaves X at 5.
// Every element of r starts at 77, so an element that LAYERGET never writes would keep 77. The
// script has an extra WAIT 1 step, and run(3) gives one step more than the other tests.
TEST(LayerGet, ReadsEverySelector) {
    SourceGame g(
        game("global int r[32] = 77\nglobal str mask\nglobal str missing_text = \"x\"",
             R"(LAYER "a", NO=3, FILE="", WIDTH=8, HEIGHT=10, X=5, Y=7, OPACITY=200, VISIBLE=2
LAYER "a", NO=3, THRESHOLD=100, MASK="m", MASKNO=2, SOFTNESS=30, BLEND=4, SCALEX=150
LAYER "a", NO=3, SCALEY=250, TEXVAL1=11, TEXVAL2=12, TEXVAL3=13, USER1=-5, USER2=99
LAYER "a", NO=3, X+=3
LAYER "a", NO=3, X-=3
LAYER "clear", NO=1, FILE=""
WAIT 1
LAYERGET "a", NO=3, VAR=r[2], EXIST=1
LAYERGET "a", NO=3, VAR=r[3], VISIBLE=1, X=1
LAYERGET "a", NO=3, VAR=r[4], OPACITY=1, THRESHOLD=1
LAYERGET "a", NO=3, VAR=r[9], THRESHOLD=1, X=1
LAYERGET "a", NO=3, VAR=mask, MASK=1
LAYERGET "a", NO=3, VAR=r[11], SOFTNESS=1, X=1
LAYERGET "a", NO=3, VAR=r[5], X=1, ORDER=1
LAYERGET "a", NO=3, VAR=r[6], Y=1
LAYERGET "a", NO=3, VAR=r[7], ORDER=1
LAYERGET "a", NO=3, VAR=r[12], BLEND=1
LAYERGET "a", NO=3, VAR=r[13], WIDTH=1
LAYERGET "a", NO=3, VAR=r[14], HEIGHT=1
LAYERGET "a", NO=3, VAR=r[15], FINEX=1
LAYERGET "a", NO=3, VAR=r[16], FINEY=1
LAYERGET "a", NO=3, VAR=r[17], SCALEX=1
LAYERGET "a", NO=3, VAR=r[18], SCALEY=1
LAYERGET "a", NO=3, VAR=r[19], TEXVAL1=1
LAYERGET "a", NO=3, VAR=r[20], TEXVAL2=1
LAYERGET "a", NO=3, VAR=r[21], TEXVAL3=1
LAYERGET "a", NO=3, VAR=r[22], TEXMODE=1
LAYERGET "a", NO=3, VAR=r[23], WINCOLOR=0, POINTX=5, POINTY=7
LAYERGET "a", NO=3, VAR=r[24], WINALPHA=9, POINTX=6, POINTY=7
LAYERGET "a", NO=3, VAR=r[25], WINPIXEL=0, POINTX=6, POINTY=7
LAYERGET "a", NO=3, VAR=r[26], COLOR=1, POINTX=0, POINTY=0
LAYERGET "a", NO=3, VAR=r[27], EDGE=1, POINTX=4
LAYERGET "a", NO=3, VAR=r[28], USER1=1
LAYERGET "a", NO=3, VAR=r[29], USER2=1
LAYERGET "a", NO=3, VAR=r[0], POINTX=1
LAYERGET "a", NO=3, VAR=r[1], WINCOLOR=0, POINTX=0, POINTY=0
LAYERGET "a", NO=3, VAR=r[8], WINCOLOR=0, POINTX=128, POINTY=0
LAYERGET "a", NO=3, VAR=r[10], COLOR=1, POINTX=8, POINTY=0
LAYERGET "clear", NO=1, VAR=r[30], EDGE=1, POINTX=1
LAYERGET "none", VAR=r[31], EXIST=1
LAYERGET "none/", VAR=missing_text, MASK=1)"));
    g->run(3);
    ASSERT_EQ(g->last_report(), 0);
    struct Expected {
        int element;
        int64_t value;
    };
    // Where a line names two selectors, the expected value is the one named first: VISIBLE before
    // X gives 2, OPACITY before THRESHOLD gives 200, and X before ORDER gives 5. ORDER reads 3,
    // the layer's NO. FINEX and FINEY read 500 and 700, which is X = 5 and Y = 7 times 100.
    const Expected expected[] = {
        {2, 1},
        {3, 2},
        {4, 200},
        {9, 100},
        {11, 30},
        {5, 5},
        {6, 7},
        {7, 3},
        {12, 4},
        {13, 8},
        {14, 10},
        {15, 500},
        {16, 700},
        {17, 150},
        {18, 250},
        {19, 11},
        {20, 12},
        {21, 13},
        {22, 0},
        {28, -5},
        {29, 99},
        {0, 0}, // no selector
        // The window point (5, 7) is the layer's (0, 0): grey with alpha 0; (6, 7) is opaque
        // black, whole 0xFF000000 read as a signed number; window 9 counts as window 3.
        {23, 0x808080},
        {24, -1},
        {25, -16777216},
        {26, 0x808080},
        // Outside the layer, outside the window, outside the picture.
        {1, -1},
        {8, -1},
        {10, -1},
        // EDGE 4 (the rightmost column with alpha); a picture without alpha has no edge.
        {27, 7},
        {30, -1},
        {31, 0}, // a layer that does not exist
    };
    // Each failure prints its element index, so a wrong selector can be told from the others.
    for (const Expected& e : expected) EXPECT_EQ(g.integer("r", e.element), e.value) << e.element;
    // MASK reads back the mask name joined to MASKNO: "m" and 2 give "m.2".
    EXPECT_EQ(g.text("mask"), "m.2");
    // A missing layer still writes a text variable: its "x" becomes empty.
    EXPECT_EQ(g.text("missing_text"), "");
}

// The 3 × 2 layer sits at (5, 7). Window point (6, 8) is layer pixel (1, 1), which has alpha 255.
// Window point (5, 7) is layer pixel (0, 0), which has alpha 0.
TEST(LayerGet, TheAlphaOfAPixelUnderAWindowPoint) {
    SourceGame g(game("global int r[3]", R"(LAYER "a", NO=1, FILE="", WIDTH=3, HEIGHT=2, X=5, Y=7
LAYERGET "a", NO=1, VAR=r[0], WINALPHA=0, POINTX=6, POINTY=8
LAYERGET "a", NO=1, VAR=r[1], WINALPHA=0, POINTX=5, POINTY=7
LAYERGET "a", NO=1, VAR=r[2], EDGE=1, POINTX=2)"));
    g->run(2);
    EXPECT_EQ(g.integer("r", 0), 255);
    EXPECT_EQ(g.integer("r", 1), 0);
    EXPECT_EQ(g.integer("r", 2), 1); // the bottom row with alpha
}

// "keep" shares the leaf's record, which gives that record two nodes. Deleting "g/" removes the
// inner group and the leaf with it.
TEST(LayerDel, ADeletedGroupTakesItsLayersAndTheirPicturesAlong) {
    SourceGame g(game("global int exists[3]", R"(LAYER "g/", ORDER=1, WIDTH=64, HEIGHT=64
LAYER "g/inner/", ORDER=1, WIDTH=32, HEIGHT=32
LAYER "g/inner/a", NO=1, FILE="", WIDTH=32, HEIGHT=32
LAYER "keep", NO=1, SHARE="g/inner/a.1"
LAYERDEL "g/"
LAYERGET "g/inner/a", NO=1, VAR=exists[0], EXIST=1
LAYERGET "g/", VAR=exists[1], EXIST=1
LAYERGET "keep", NO=1, VAR=exists[2], WIDTH=1)"));
    g->run(2);
    EXPECT_EQ(g.integer("exists", 0), 0);
    EXPECT_EQ(g.integer("exists", 1), 0);
    EXPECT_EQ(g.integer("exists", 2), 32); // the shared record lives on with its other node
    // The leaf's full name is the folder "W0", then the layer name, then ".1" from NO.
    const ObjectNode* keep = g.engine().layers.find("W0/keep.1", NodeKind::Leaf);
    ASSERT_NE(keep, nullptr);
    // One node is left, so the deleted leaf's node was taken out of the shared record's list.
    EXPECT_EQ(graphics::layer_of(*keep)->nodes.size(), 1u);
}

// After one step the window is presented. Three more steps cover WAIT 2 and the deletion of the
// whole set.
TEST(LayerDel, DeletingTheLayerSetLeavesTheWindowBlack) {
    SourceGame g(game("", "LAYER \"p\", NO=1, FILE=\"\"\nWAIT 2\nLAYERDEL \":W0/\""));
    g->run(1);
    display::GameWindow& main = g.engine().windows.main();
    EXPECT_TRUE(main.presented);
    g->run(3);
    EXPECT_EQ(main.layer_set, nullptr);
    EXPECT_FALSE(main.presented);
    OwnedSurface client;
    ASSERT_TRUE(main.window->last_presented(client));
    // The first pixel of the last presented frame is opaque black, 0xFF000000.
    EXPECT_EQ(client.view().row32(0)[0], 0xFF000000u);
}

// While SYS.LAYERFOLDER is "W0/g", the bare name "a" is created inside group "g". Reading the
// folder back gives "W0/g". After the folder returns to "W0", both "g/a" and ":W0/g/a" find that
// layer.
TEST(LayerFolder, NamesResolveAgainstIt) {
    SourceGame g(
        game("global int r[2]\nglobal str folder", R"(LAYER "g/", ORDER=1, WIDTH=4, HEIGHT=4
LET SYS.LAYERFOLDER = "W0/g"
LAYER "a", NO=1, FILE=""
LET folder = SYS.LAYERFOLDER
LET SYS.LAYERFOLDER = "W0"
LAYERGET "g/a", NO=1, VAR=r[0], EXIST=1
LAYERGET ":W0/g/a", NO=1, VAR=r[1], EXIST=1)"));
    g->run(2);
    EXPECT_EQ(g.text("folder"), "W0/g");
    EXPECT_EQ(g.integer("r", 0), 1);
    EXPECT_EQ(g.integer("r", 1), 1);
}

} // namespace
} // namespace qelmar
