// LAYEROP in games run by an engine in memory: every report, what a failure leaves, what needs
// no report, and text drawn into a layer.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "graphics/layers.h"
#include "support/source_game.h"
#include "text/text_fixture.h"

namespace qelmar {
namespace {

using test::SourceGame;

// A game whose SYSTEM thread makes the 4 × 4 picture "s.1" filled with 0x102030, runs `lines`
// once and then idles.
std::string game(const std::string& lines, const std::string& head = "") {
    return "config width=128, height=32\n" + head +
           "\n*SYSTEM_START\nLAYER \"s\", NO=1, FILE=\"\", WIDTH=4, HEIGHT=4\n"
           "LAYEROP \"s\", NO=1, FILL=1, VALUE=0x102030\nLAYER \"g/\", ORDER=1, WIDTH=2, "
           "HEIGHT=2\n" +
           lines + "\n*IDLE\nWAIT 60\nGOTO *IDLE\n";
}

const graphics::LayerRecord* layer(SourceGame& g, const std::string& path) {
    const ObjectNode* node = g.engine().layers.find(path, NodeKind::Leaf);
    return node ? graphics::layer_of(*node) : nullptr;
}

TEST(LayerOp, ReportsWhatItCannotDo) {
    struct Case {
        const char* lines;
        int code;
        const char* args; // the report's arguments through a template: "%s %s %I64d %d %d"
    };
    const Case cases[] = {
        {R"(LAYEROP "s", NO=1, BRIGHTNESS=1, VALUE=257)", 101000, "LAYEROP VALUE 257 0 256"},
        {R"(LAYEROP "s", NO=1, BLUR=1, VALUE=-1)", 101000, "LAYEROP VALUE -1 0 256"},
        {R"(LAYEROP "s", NO=1, LEVELS=1, VALUE=0x1000000)", 101000, "LAYEROP VALUE 16777216 0 16777215"},
        {R"(LAYEROP "s", NO=1, TRIM=1, VALUE=16)", 101000, "LAYEROP VALUE 16 0 15"},
        {R"(LAYEROP "s", NO=1, FLIP=1, VALUE=2)", 101000, "LAYEROP VALUE 2 0 1"},
        {R"(LAYEROP "s", NO=1, SCALE=1, WIDTH=0, HEIGHT=4)", 101000, "LAYEROP WIDTH 0 1 8192"},
        {R"(LAYEROP "s", NO=1, BILINEAR=1, WIDTH=8193, HEIGHT=4)", 101000,
         "LAYEROP WIDTH 8193 1 8192"},
        {R"(LAYEROP "s", NO=1, LANCZOS=1, WIDTH=4, HEIGHT=0)", 101000, "LAYEROP HEIGHT 0 1 8192"},
        {R"(LAYEROP "s", NO=1, SWAP=1, NAME2="t", X=1)", 101281, nullptr},
        {R"(LAYEROP "s", NO=1, ROTATE=1, VALUE=90, Y=1)", 101282, nullptr},
        {R"(LAYEROP "s", NO=1, MOSAIC=1, VALUE=2, X2=1)", 101283, nullptr},
        {R"(LAYEROP "s", NO=1, SCATTER=1, VALUE=2, Y2=1)", 101284, nullptr},
        {R"(LAYEROP "s", NO=1, NAME2="g/", BLUR=1, VALUE=1)", 101291, nullptr},
        {R"(LAYEROP "s", NO=1, NAME3="g/", CROSSFADE=1, NAME2="t")", 101291, nullptr},
        {R"(LAYEROP "s", NO=1, COPY=1)", 101296, nullptr},
        {R"(LAYEROP "s", NO=1, COPYMODEL=1)", 101296, nullptr},
        {R"(LAYEROP "s", NO=1, SWAPALL=1)", 101297, nullptr},
        {R"(LAYEROP "s", NO=1, PASTE=1)", 101298, nullptr},
        {R"(LAYEROP "s", NO=1, RULE=1)", 101298, nullptr},
        {R"(LAYEROP "s", NO=1, SAME=1)", 101298, nullptr},
        {R"(LAYEROP "s b/c", BLUR=1, VALUE=1)", 100242, nullptr},
        {R"(LAYEROP "s", NO=1, NAME2="missing/t", BLUR=1, VALUE=1)", 100230, nullptr},
        // A picture wider than 8192, and one larger than any buffer may be.
        {R"(LAYEROP "s", NO=1, CANVAS=1, X=8190, X2=0, Y=0, Y2=0)", 100010, nullptr},
        {R"(LAYEROP "s", NO=1, CANVAS=1, X=0, X2=0, Y=0, Y2=1000000000)", 100010, nullptr},
        // A rectangle whose right edge lies left of its left one: a negative width.
        {R"(LAYEROP "s", NO=1, BLUR=1, VALUE=1, X=3, X2=1)", 100010, nullptr},
    };
    for (const Case& c : cases) {
        SourceGame g(game(c.lines, "error 101000 \"%s %s %I64d %d %d\""));
        ASSERT_TRUE(g.started()) << c.lines;
        testing::internal::CaptureStderr();
        g->run(2);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g->last_report(), c.code) << c.lines;
        EXPECT_TRUE(g->quit()) << c.lines;
        if (c.args) {
            EXPECT_NE(err.find(c.args), std::string::npos) << c.lines << "\n" << err;
        }
        // Whatever failed, the subject keeps its picture.
        const graphics::LayerRecord* s = layer(g, "W0/s.1");
        ASSERT_TRUE(s) << c.lines;
        const Surface picture = s->picture();
        ASSERT_EQ(picture.width, 4) << c.lines;
        EXPECT_EQ(picture.row32(3)[3], 0xFF102030u) << c.lines;
    }
}

TEST(LayerOp, WhatIsAllowedReportsNothing) {
    const char* cases[] = {
        R"(LAYEROP "absent", BLUR=1, VALUE=1)",       // no subject: nothing happens
        R"(LAYEROP "s", NO=1)",                       // no operation
        R"(LAYEROP "s", NO=1, BRIGHTNESS=1, VALUE=256)",
        R"(LAYEROP "s", NO=1, SCALE=1, WIDTH=8192, HEIGHT=1)",
        R"(LAYEROP "s", NO=1, ROTATE=1, VALUE=-100000)",
        R"(LAYEROP "s", NO=1, HWAVE=1, VALUE=-2000000000, VALUE2=2000000000)",
        R"(LAYEROP "s", NO=1, SWIRL=1, VALUE=-7)",
        R"(LAYEROP "s", NO=1, PASTE=1, NAME2="new", X=-9223372036854775807)",
        R"(LAYEROP "s", NO=1, BILINEAR=1, WIDTH=4, HEIGHT=4, SRCLEFT=-9223372036854775807)",
        R"(LAYEROP "s", NO=1, TEXPASTE=1)",
        R"(LAYEROP "g/", NAME2="t", BLUR=1, VALUE=3)", // a group as the subject
    };
    for (const char* lines : cases) {
        SourceGame g(game(lines));
        g->run(2);
        EXPECT_EQ(g->last_report(), 0) << lines;
        EXPECT_FALSE(g->quit()) << lines;
    }
}

TEST(LayerOp, TheCanvasRefusesAnEmptyPictureWithItsMessage) {
    SourceGame g(game(R"(LAYEROP "s", NO=1, CANVAS=1, X=-2, X2=-2, Y=0, Y2=0)"));
    testing::internal::CaptureStderr();
    g->run(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("リサイズ後のサイズが不正です。"), std::string::npos);
    EXPECT_FALSE(g->quit());
    EXPECT_EQ(layer(g, "W0/s.1")->width, 4);
}

TEST(LayerOp, TransitionsWithoutTheirTargetChangeNothing) {
    // The cross-fade without E and the rule transition without E or F have nothing to draw
    // into: no layer changes, no report.
    const char* cases[] = {
        R"(LAYEROP "s", NO=1, NAME2="t", CROSSFADE=1, VALUE=100)",
        R"(LAYEROP "s", NO=1, NAME2="t", RULE=1, VALUE=100)",
        R"(LAYEROP "s", NO=1, NAME2="t", NAME3="s", NO3=1, RULE=1, VALUE=100)",
    };
    for (const char* lines : cases) {
        SourceGame g(game(lines));
        g->run(2);
        EXPECT_EQ(g->last_report(), 0) << lines;
        const graphics::LayerRecord* s = layer(g, "W0/s.1");
        EXPECT_EQ(s->picture().row32(0)[1], 0xFF102030u) << lines;
        const graphics::LayerRecord* t = layer(g, "W0/t");
        ASSERT_TRUE(t) << lines; // created by the command all the same
        EXPECT_FALSE(t->pixels) << lines;
    }
}

TEST(LayerOp, TextIsDrawnAtTheGivenPlaceAndMovesTheNextOperation) {
    // Fake fonts inking the whole cell; the default font is the fixed-pitch one, so each
    // single-byte character advances by size / 2 = 10 pixels and covers 20 × 20. The second
    // command draws into "p.1" with style slot 1 and then pastes it onto "t.1" at x0 = 0 + 20.
    SourceGame g(game("LAYER \"t\", NO=1, FILE=\"\", WIDTH=40, HEIGHT=24\n"
                      "LAYEROP \"t\", NO=1, FILL=1, VALUE=0\n"
                      "LAYER \"p\", NO=1, FILE=\"\", WIDTH=30, HEIGHT=20, VISIBLE=0\n"
                      "LAYEROP \"p\", NO=1, FILL=1, VALUE=0x00FF00\n"
                      "LAYEROP \"t\", NO=1, DRAWTEXT=1, TEXT=\"ab\", X=2, Y=1\n"
                      "LAYEROP \"p\", NO=1, NAME2=\"t\", NO2=1, STYLE=1, DRAWTEXT=1, TEXT=\"ab\", "
                      "PASTE=1"));
    Engine& e = g.engine();
    auto fonts = std::make_unique<text::test::FakeFonts>();
    fonts->ink = text::test::InkBox{0, 0, 200, 200};
    e.text = std::make_unique<text::TextCore>(*fonts);
    e.fonts = std::move(fonts);
    e.text->styles.slot(1).colour1 = e.text->styles.slot(1).colour2 = 0x0000FF;
    g->run(2);
    EXPECT_EQ(g->last_report(), 0);
    const Surface t = layer(g, "W0/t.1")->picture();
    EXPECT_EQ(t.row32(1)[1], 0xFF000000u);  // left of the first line
    EXPECT_EQ(t.row32(1)[2], 0xFFFFFFFFu);  // the first line, white in slot 0
    EXPECT_EQ(t.row32(20)[19], 0xFFFFFFFFu);
    EXPECT_EQ(t.row32(0)[19], 0xFF000000u); // above it, left of the paste
    EXPECT_EQ(t.row32(0)[20], 0xFF0000FFu); // the second line, pasted after its own advance
    EXPECT_EQ(t.row32(19)[39], 0xFF0000FFu);
    EXPECT_TRUE(layer(g, "W0/t.1")->alpha);
    EXPECT_EQ(layer(g, "W0/p.1")->picture().row32(0)[0], 0xFF0000FFu);
    // The slot stays for the operations that followed it.
    EXPECT_EQ(e.text->styles.current_slot(), 1);
}

} // namespace
} // namespace qelmar
