// Pictures in layers: LAYER's FILE through the image decoders, sharing, cropping, the reports of a
// failed load, and the frame-set commands, in games run by an engine in memory with the picture
// files beside their scripts.
#include <gtest/gtest.h>
#include <png.h>

#include "engine/engine.h"
#include "graphics/images/frame_set.h"
#include "graphics/layers.h"
#include "images/image_files.h"
#include "support/source_game.h"

namespace qelmar {
namespace {

using test::SourceGame;
using Files = std::map<std::string, std::vector<uint8_t>>;

// A game whose SYSTEM thread runs `lines` once and then idles, in a window of 128 x 16.
std::string game(const std::string& globals, const std::string& lines) {
    return "config width=128, height=16\n" + globals + "\n*SYSTEM_START\n" + lines +
           "\n*IDLE\nWAIT 60\nGOTO *IDLE\n";
}

// The colour (0xRRGGBB) of a pixel of window 0's layer set as last composed.
uint32_t shown(SourceGame& g, int x, int y) {
    const ObjectNode* set = g.engine().layers.find("W0", NodeKind::Group);
    return graphics::layer_of(*set)->picture().row32(y)[x] & 0xFFFFFF;
}

// 3 x 2 RGB: red, green, blue over white, black, grey.
std::vector<uint8_t> rgb_png() {
    return test::encode_png(3, 2, PNG_COLOR_TYPE_RGB, 8,
                            std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0,
                                                 0, 0, 128, 128, 128});
}

// A grey JPEG of one flat value: every pixel decodes to it exactly.
std::vector<uint8_t> flat_jpeg(int width, int height, uint8_t grey) {
    return test::encode_jpeg(width, height, 1,
                             std::vector<uint8_t>(size_t(width) * size_t(height), grey), 100);
}

TEST(LayerFile, EveryKindOfPictureIsDrawnWhole) {
    // Each picture replaces the empty one of an existing layer at (2, 1) without any other change:
    // its whole area must be recomposed, not only the one pixel of the old picture.
    test::GifFrameSpec frame{0, 0, 3, 2, {0, 1, 2, 3, 0, 1}};
    struct Shown {
        int x, y;
        uint32_t rgb;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int width, height;
        std::vector<Shown> pixels; // in the window
    };
    const Case cases[] = {
        {"pic.png", rgb_png(), 3, 2, {{2, 1, 0xFF0000}, {4, 1, 0x0000FF}, {4, 2, 0x808080}}},
        // Alpha 128 over black: each colour byte c becomes ⌊c × 129 / 256⌋; alpha 0 shows black.
        {"alpha.png",
         test::encode_png(2, 1, PNG_COLOR_TYPE_RGBA, 8,
                          std::vector<uint8_t>{200, 100, 50, 128, 9, 9, 9, 0}),
         2,
         1,
         {{2, 1, 0x643219}, {3, 1, 0x000000}}},
        {"pic.gif",
         test::encode_gif(3, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}, {frame}),
         3,
         2,
         {{2, 1, 0x0A141E}, {4, 1, 0x46505A}, {2, 2, 0x010203}, {4, 2, 0x28323C}}},
        {"grey.jpg", flat_jpeg(9, 5, 77), 9, 5, {{2, 1, 0x4D4D4D}, {10, 5, 0x4D4D4D}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceGame g(game("global int size[2]", "LAYER \"p\", NO=1, FILE=\"\", X=2, Y=1\nWAIT 1\n"
                                                "LAYER \"p\", NO=1, FILE=\"" +
                                                    std::string(c.name) +
                                                    "\"\n"
                                                    "LAYERGET \"p\", NO=1, VAR=size[0], WIDTH=1\n"
                                                    "LAYERGET \"p\", NO=1, VAR=size[1], HEIGHT=1"),
                     Files{{c.name, c.file}});
        ASSERT_TRUE(g.started());
        g->run(2);
        ASSERT_EQ(g->last_report(), 0);
        EXPECT_EQ(g.integer("size", 0), c.width);
        EXPECT_EQ(g.integer("size", 1), c.height);
        for (const Shown& p : c.pixels) EXPECT_EQ(shown(g, p.x, p.y), p.rgb) << p.x << ", " << p.y;
        EXPECT_EQ(shown(g, 1, 1), 0u); // beside it, the window stays black
    }
}

TEST(LayerFile, APictureThatShrinksOrMovesIntoAGroupLeavesNothingBehind) {
    // The big picture goes; a missing file gives the empty picture (one transparent grey pixel,
    // no report); a node sharing the first picture shows all of it in its group at (20, 0).
    SourceGame g(game("", R"(LAYER "p", NO=1, FILE="pic.jpg"
LAYER "q", NO=1, FILE="pic.png"
LAYER "g/", ORDER=2, WIDTH=10, HEIGHT=10, X=20
WAIT 1
LAYER "p", NO=1, FILE="absent"
LAYER "g/shared", NO=1, SHARE="q.1")"),
                 Files{{"pic.jpg", flat_jpeg(9, 5, 77)}, {"pic.png", rgb_png()}});
    ASSERT_TRUE(g.started());
    g->run(1);
    EXPECT_EQ(shown(g, 8, 4), 0x4D4D4Du);
    g->run(1);
    EXPECT_EQ(g->last_report(), 0);
    EXPECT_EQ(shown(g, 0, 0), 0xFF0000u);  // the PNG drawn over the grey pixel
    EXPECT_EQ(shown(g, 8, 4), 0x000000u);  // where the JPEG was
    EXPECT_EQ(shown(g, 20, 0), 0xFF0000u); // the shared picture in the group, whole
    EXPECT_EQ(shown(g, 22, 1), 0x808080u);
}

TEST(LayerFile, ACropKeepsTheTopLeftOfTheLoadedPicture) {
    SourceGame g(game("global int r[5]", R"(LAYER "p", NO=1, FILE="pic.png", WIDTH=4, HEIGHT=1
LAYERGET "p", NO=1, VAR=r[0], WIDTH=1
LAYERGET "p", NO=1, VAR=r[1], HEIGHT=1
LAYERGET "p", NO=1, VAR=r[2], COLOR=1, POINTX=0, POINTY=0
LAYERGET "p", NO=1, VAR=r[3], COLOR=1, POINTX=2, POINTY=0
LAYERGET "p", NO=1, VAR=r[4], WINALPHA=0, POINTX=3, POINTY=0)"),
                 Files{{"pic.png", rgb_png()}});
    g->run(1);
    EXPECT_EQ(g.integer("r", 0), 4);
    EXPECT_EQ(g.integer("r", 1), 1);
    EXPECT_EQ(g.integer("r", 2), 0xFF0000);
    EXPECT_EQ(g.integer("r", 3), 0x0000FF);
    EXPECT_EQ(g.integer("r", 4), 255); // the added column is opaque black
    EXPECT_EQ(shown(g, 3, 0), 0u);
}

TEST(LayerFile, AFailedLoadEndsTheGameWithItsReport) {
    std::vector<uint8_t> png = rgb_png();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int code;
    };
    const Case cases[] = {
        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 40), 100200},
        {"wide.png",
         test::encode_png(1, 8193, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(8193, 0)), 100091},
        {"cut.jpg", std::vector<uint8_t>(20, 0xFF), 100210},
        {"cut.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99}, 100215},
        {"odd.bmp", {'B', 'N', 0, 0}, 100070},
    };
    for (const Case& c : cases) {
        SourceGame g(game("", "LAYER \"p\", NO=1, FILE=\"" + std::string(c.name) + "\""),
                     Files{{c.name, c.file}});
        g->run(1);
        EXPECT_EQ(g->last_report(), c.code) << c.name;
        EXPECT_TRUE(g->quit()) << c.name;
    }
}

// A frame set of three grey frames, 2 x 1, 3 x 2 and 4 x 3 with the values 10, 20 and 30, and
// with `alpha`, alpha planes of 64, 128 and 192.
std::vector<uint8_t> frame_set_file(bool alpha) {
    std::vector<std::vector<uint8_t>> streams;
    for (int k = 1; k <= 3; ++k) {
        streams.push_back(flat_jpeg(k + 1, k, uint8_t(10 * k)));
        streams.push_back(alpha ? flat_jpeg(k + 1, k, uint8_t(64 * k)) : std::vector<uint8_t>{});
    }
    std::vector<images::FrameStreams> frames;
    for (size_t k = 0; k < streams.size(); k += 2) frames.push_back({streams[k], streams[k + 1]});
    return images::write_frame_set({0, alpha, 7, 8, 9}, frames);
}

TEST(FrameSet, ShowsTheFramesThereAreAndKeepsThePictureWhenFreed) {
    SourceGame g(game("global int r[16] = 77", R"(LAYER "f", NO=1, FILE="", X=1
FRAMESET "f", NO=1, FILE="anim.fs", FRAME=-5
LAYERGET "f", NO=1, VAR=r[0], WIDTH=1
LAYERGET "f", NO=1, VAR=r[1], COLOR=1, POINTX=1, POINTY=0
FRAMESET "f", NO=1, FRAME=1
LAYERGET "f", NO=1, VAR=r[2], WIDTH=1
LAYERGET "f", NO=1, VAR=r[3], COLOR=1, POINTX=2, POINTY=1
FRAMESET "f", NO=1, FRAME=3
LAYERGET "f", NO=1, VAR=r[4], WIDTH=1
LAYERGET "f", NO=1, VAR=r[5], COLOR=1, POINTX=3, POINTY=2
FRAMEGET "f", NO=1, VAR=r[6], COUNT=1
FRAMEGET "f", NO=1, VAR=r[7], VALUEA=1
FRAMEGET "f", NO=1, VAR=r[8], VALUEB=1, VALUEA=1
FRAMEGET "f", NO=1, VAR=r[9], VALUEC=1
FRAMEGET "f", NO=1, VAR=r[10]
FRAMEFREE "f", NO=1
FRAMEGET "f", NO=1, VAR=r[11], COUNT=1
LAYERGET "f", NO=1, VAR=r[12], HEIGHT=1)"),
                 Files{{"anim.fs", frame_set_file(false)}});
    g->run(1);
    ASSERT_EQ(g->last_report(), 0);
    // Of two selectors the first in slot order wins; without one nothing is stored.
    const int64_t expected[] = {2, 0x0A0A0A, 3, 0x141414, 4, 0x1E1E1E, 3, 7, 7, 9, 77, 0, 3};
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(g.integer("r", int64_t(k)), expected[k]) << k;
    // The last frame shown is drawn whole.
    EXPECT_EQ(shown(g, 1, 0), 0x1E1E1Eu);
    EXPECT_EQ(shown(g, 4, 2), 0x1E1E1Eu);
}

TEST(FrameSet, AlphaPlanesGiveThePixelsTheirAlpha) {
    SourceGame g(game("global int alpha", R"(LAYER "f", NO=1, FILE=""
FRAMESET "f", NO=1, FILE="anim.fs", FRAME=1
LAYERGET "f", NO=1, VAR=alpha, WINALPHA=0, POINTX=2, POINTY=1)"),
                 Files{{"anim.fs", frame_set_file(true)}});
    g->run(1);
    ASSERT_EQ(g->last_report(), 0);
    EXPECT_EQ(g.integer("alpha"), 128);
    // Grey 20 with alpha 128 over black: ⌊20 × 129 / 256⌋ = 10.
    EXPECT_EQ(shown(g, 2, 1), 0x0A0A0Au);
}

TEST(FrameSet, ReportsWhatItCannotDo) {
    struct Case {
        const char* lines;
        int code;
    };
    const Case cases[] = {
        {R"(FRAMESET "none", NO=1, FILE="anim.fs")", 101250},
        {"LAYER \"g/\", ORDER=1, WIDTH=4, HEIGHT=4\nFRAMESET \"g/\", FILE=\"anim.fs\"", 101250},
        {R"(FRAMEFREE "none")", 101250},
        {R"(FRAMEGET "none", VAR=text, COUNT=1)", 101250},
        {"LAYER \"f\", NO=1, FILE=\"\"\nFRAMESET \"f\", NO=1, FILE=\"absent.fs\"", 104060},
        {"LAYER \"f\", NO=1, FILE=\"\"\nFRAMESET \"f\", NO=1, FILE=\"short.fs\"", 104010},
        {"LAYER \"f\", NO=1, FILE=\"\"\nFRAMESET \"f\", NO=1, FILE=\"broken.fs\", FRAME=0", 100210},
        // Without a frame set a number is 0, which a text variable does not take.
        {"LAYER \"f\", NO=1, FILE=\"\"\nFRAMEGET \"f\", NO=1, VAR=text, COUNT=1", 101140},
    };
    std::vector<uint8_t> broken = frame_set_file(false);
    broken.resize(broken.size() - 30);
    for (const Case& c : cases) {
        SourceGame g(game("global str text", c.lines),
                     Files{{"anim.fs", frame_set_file(false)},
                           {"short.fs", std::vector<uint8_t>(40, 0x01)},
                           {"broken.fs", images::write_frame_set(
                                             {}, std::vector<images::FrameStreams>{
                                                     {std::vector<uint8_t>(30, 0xFF), {}}})}});
        g->run(1);
        EXPECT_EQ(g->last_report(), c.code) << c.lines;
        EXPECT_TRUE(g->quit()) << c.lines;
    }
}

} // namespace
} // namespace qelmar
