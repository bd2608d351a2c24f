// Style slots, glyph cells and measuring: a fake font service where the glyph's ink matters, the
// system's fonts where only fixed-pitch measuring does.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "graphics/text/text.h"
#include "text_fixture.h"

namespace qelmar::text {
namespace {

using test::FakeFonts;
using test::InkBox;
using test::TestTarget;

// Members are built in declaration order, so `fonts` comes first and `core` is built from it. The
// tests then read `fonts.fonts_made` and the other counters to see what `core` asked for. `style`
// binds to slot 0 of that core.
class GlyphsTest : public ::testing::Test {
  protected:
    FakeFonts fonts;
    TextCore core{fonts};
    TextStyle& style = core.styles.slot(0);
};

// Out-of-range values are clamped, not refused. Size 300 becomes 256, line height -5 becomes 0 and
// a colour above 24 bits becomes 0xFFFFFF. Gradient 9 drops to 8, and direction 8 is kept as it
// is. Slot selection also clamps: 9 selects 7 and -1 selects 0.
TEST_F(GlyphsTest, StylesClampTheirValuesAndSelectSlotsWithinRange) {
    style.set(StyleValue::Size, 300);
    style.set(StyleValue::LineHeight, -5);
    style.set(StyleValue::Colour1, 0x1000000);
    style.set(StyleValue::Gradient, 9);
    style.set(StyleValue::Direction, 8);
    style.set(StyleValue::Smooth, 2);
    EXPECT_EQ(style.get(StyleValue::Size), 256);
    EXPECT_EQ(style.get(StyleValue::LineHeight), 0);
    EXPECT_EQ(style.get(StyleValue::Colour1), 0xFFFFFF);
    EXPECT_EQ(style.get(StyleValue::Gradient), 8);
    EXPECT_EQ(style.get(StyleValue::Direction), 8);
    EXPECT_FALSE(style.smooth_glyphs()); // only 1 smooths
    core.styles.select(9);
    EXPECT_EQ(core.styles.current_slot(), 7);
    core.styles.select(-1);
    EXPECT_EQ(core.styles.current_slot(), 0);
}

// Scripts number fonts from one, while `style.font` is an index from zero, so number 2 selects
// index 1. check_font_number reports 101010 for 0 and 101240 past the end of the two-family list.
// Lookup by name is case-sensitive.
TEST_F(GlyphsTest, FontsAreNumberedFromOneAndFoundByExactName) {
    EXPECT_EQ(style.font, 0); // none of the usual faces: the glyph family, "Fixed"
    EXPECT_EQ(core.styles.check_font_number(0), 101010);
    EXPECT_EQ(core.styles.check_font_number(3), 101240);
    EXPECT_EQ(core.styles.check_font_number(2), 0);
    core.styles.select_font_number(2);
    EXPECT_EQ(style.font, 1);
    EXPECT_FALSE(core.styles.select_font("fixed"));
    EXPECT_EQ(style.font, 1);
    EXPECT_TRUE(core.styles.select_font("Fixed"));
    EXPECT_EQ(style.font, 0);

    // `usual` starts with the same two default families, so the pushed faces take indices 2 and 3.
    // Slot 7 starts on index 3, the second pushed face.
    FakeFonts usual;
    usual.list.push_back({utf8_to_sjis("ＭＳ 明朝"), 0, 0});
    usual.list.push_back({utf8_to_sjis("ＭＳ Ｐゴシック"), 0, 1});
    TextCore other(usual);
    EXPECT_EQ(other.styles.slot(7).font, 3);
}

// Colour and gradient are not part of the cache key, so changing them makes no new font. Size,
// line height, bold, smoothing and face each are part of it: every change in the loop makes
// exactly one more font.
TEST_F(GlyphsTest, FontAndCellAreMadeAgainOnlyWhenTheKeyChanges) {
    core.measure("a");
    core.measure("b");
    EXPECT_EQ(fonts.fonts_made, 1);
    EXPECT_EQ(fonts.last_height, 80); // four times the size when smooth
    style.colour1 = 0x123456;
    style.gradient = 3;
    core.measure("a");
    EXPECT_EQ(fonts.fonts_made, 1);
    // Counts the fonts expected so far; the single font from the first two measurements is the
    // starting point.
    int made = 1;
    for (auto change : std::initializer_list<void (*)(TextStyle&)>{
             [](TextStyle& s) { s.size = 21; }, [](TextStyle& s) { s.line_height = 30; },
             [](TextStyle& s) { s.bold = 1; }, [](TextStyle& s) { s.smooth = 0; },
             [](TextStyle& s) { s.font = 1; }}) {
        change(style);
        core.measure("a");
        EXPECT_EQ(fonts.fonts_made, ++made);
    }
    // After the loop the size is 21 and smoothing is off, so the font is asked for height 21
    // without the fourfold scale.
    EXPECT_EQ(fonts.last_height, 21);
    EXPECT_TRUE(fonts.last_bold);
    EXPECT_EQ(core.glyphs.cell(0).width, cell_side(21));
}

// Fixed pitch ignores the ink. Size 21 gives 21 for a double-byte character and 21 / 2 = 10 for a
// single-byte one. The height comes from the line height, 30.
TEST_F(GlyphsTest, FixedPitchMeasuresBySizeAndVariablePitchByInk) {
    fonts.ink = InkBox{0, 0, 1, 1};
    style.size = 21;
    style.line_height = 30;
    EXPECT_EQ(core.measure(utf8_to_sjis("あ")).advance, 21);
    EXPECT_EQ(core.measure("A").advance, 10);
    EXPECT_EQ(core.measure("A").height, 30);

    style.font = 1; // variable pitch
    style.size = 20;
    style.line_height = 20;
    struct Case {
        bool smooth;
        int line_height;
        std::optional<InkBox> ink;
        int advance, height;
    };
    // Cell side 128 at size 20. Smooth: advance min(20, R / 4 + 4), height min(line height,
    // (128 - T) / 4 + 4); 1-bit: the same without the division by 4.
    const Case cases[] = {
        {true, 30, InkBox{0, 40, 30, 60}, 30 / 4 + 4, (128 - 40) / 4 + 4},
        {true, 20, InkBox{0, 40, 30, 60}, 11, 20},
        {true, 20, InkBox{0, 0, 100, 60}, 20, 20},
        {false, 20, InkBox{2, 110, 12, 120}, 12 + 4, 20},
        {false, 20, InkBox{2, 120, 12, 127}, 16, 128 - 120 + 4},
        {true, 20, std::nullopt, 4, 4}, // no ink: the bare margin
    };
    // The fake font reads `fonts.ink` by reference when drawing, so each case's box takes effect
    // even without a new font. In the second case, smoothing with R = 30 gives 30 / 4 + 4 = 11.
    // Its height, (128 - 40) / 4 + 4 = 26, is capped at the line height of 20. In the fifth case,
    // 1-bit with T = 120, the height is 128 - 120 + 4 = 12.
    for (const Case& c : cases) {
        fonts.ink = c.ink;
        style.smooth = c.smooth;
        style.line_height = c.line_height;
        const GlyphResult glyph = core.measure(utf8_to_sjis("あ"));
        EXPECT_EQ(glyph.advance, c.advance);
        EXPECT_EQ(glyph.height, c.height);
    }
}

// When the font service returns no font, both measuring and drawing report 102040. The glyph has
// no advance, x stays at its start and nothing is marked changed.
TEST_F(GlyphsTest, AFontThatCannotBeMadeIsReportedAndTheGlyphIsEmpty) {
    fonts.fail = true;
    const GlyphResult glyph = core.measure("A");
    EXPECT_EQ(glyph.report, 102040);
    EXPECT_EQ(glyph.advance, 0);
    TestTarget target(50, 50);
    const auto drawn = core.draw_text(target, "AB", 5, 5, 0);
    EXPECT_EQ(drawn.report, 102040);
    EXPECT_EQ(drawn.x, 5);
    EXPECT_TRUE(target.marks.empty());
}

// With background 1, each character's one ink pixel ends up as a 3×3 block around it. The test
// expects 18 change marks for the two characters. The colour is opaque green from `colour1` with
// no gradient.
TEST_F(GlyphsTest, TextDrawnIntoALayerAdvancesAndTakesTheOutlinePasses) {
    fonts.ink = InkBox{0, 0, 0, 0}; // the top-left pixel
    core.styles.select(3);
    TextStyle& slot3 = core.styles.current();
    slot3.size = 4;
    slot3.line_height = 4;
    slot3.smooth = 0;
    slot3.background = 1;
    slot3.gradient = 0;
    slot3.colour1 = 0x00FF00;
    TestTarget target(20, 20);
    const auto drawn = core.draw_text(target, "ab", 5, 5, 1);
    EXPECT_EQ(drawn.x, 5 + 2 + 2); // fixed pitch: half the size per single-byte character
    EXPECT_TRUE(target.alpha);
    EXPECT_EQ(target.marks.size(), 18u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Ink at (5, 5) and (7, 5), each drawn one pixel around itself.
            const bool ink = y >= 4 && y <= 6 && x >= 4 && x <= 8;
            EXPECT_EQ(target.pixel(x, y), ink ? 0xFF00FF00u : 0u) << x << "," << y;
        }
}

// Uses the platform's real font service and needs the IPAGothic face installed. At the default
// size, fixed pitch gives 10 for a single-byte character and 20 for a double-byte one.
TEST(SystemFontsMeasuring, FixedPitchWidthsOfTheIpaGothicFace) {
    auto fonts = platform::make_system_fonts();
    TextCore core(*fonts);
    ASSERT_TRUE(core.styles.select_font("IPAGothic")) << "fonts-ipafont-gothic is needed";
    EXPECT_EQ(core.measure("A").advance, 10);
    EXPECT_EQ(core.measure(utf8_to_sjis("あ")).advance, 20);
    EXPECT_EQ(core.measure(utf8_to_sjis("あ")).height, 20);
}

} // namespace
} // namespace qelmar::text
