// The font service on the system's fonts: the IPA faces that scripts/install-deps installs.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/sjis.h"
#include "platform/fonts.h"

namespace qelmar::platform {
namespace {

const FontFamily* find(const Fonts& fonts, std::string_view utf8) {
    std::string name = utf8_to_sjis(utf8);
    for (const FontFamily& f : fonts.families())
        if (f.name == name) return &f;
    return nullptr;
}

// A cell of paper with one glyph drawn into it.
struct DrawnGlyph {
    DrawnGlyph(GlyphFont& font, char16_t code, int side = 160)
        : side(side), bits(size_t(side) * size_t(side) / 8, 0xFF) {
        font.draw(code, {bits.data(), side, side, side / 8});
    }
    bool ink(int x, int y) const {
        return !(bits[size_t(y * side / 8 + x / 8)] >> (7 - x % 8) & 1);
    }
    int ink_count() const {
        int n = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) n += ink(x, y);
        return n;
    }
    int bottom_row() const {
        for (int y = side - 1; y >= 0; --y)
            for (int x = 0; x < side; ++x)
                if (ink(x, y)) return y;
        return -1;
    }

    int side;
    std::vector<uint8_t> bits;
};

class SystemFontsTest : public ::testing::Test {
  protected:
    std::unique_ptr<Fonts> fonts = make_system_fonts();
};

TEST_F(SystemFontsTest, ListsEveryFamilyNameWithScriptAndPitchFlagsInAStableOrder) {
    struct Expected {
        const char* name;
        uint8_t script, pitch;
    };
    for (Expected e : {Expected{"IPAGothic", 0, 0},
                       {"IPAゴシック", 0, 0},
                       {"IPAPGothic", 0, 1},
                       {"IPAMincho", 0, 0}}) {
        const FontFamily* family = find(*fonts, e.name);
        ASSERT_TRUE(family) << e.name << " is missing: scripts/install-deps installs it";
        EXPECT_EQ(family->script_flag, e.script) << e.name;
        EXPECT_EQ(family->pitch_flag, e.pitch) << e.name;
    }
    const auto& list = fonts->families();
    EXPECT_TRUE(
        std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; }));
    auto again = make_system_fonts();
    ASSERT_EQ(again->families().size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again->families()[i].name, list[i].name);
}

TEST_F(SystemFontsTest, TheWindowsFaceNameResolvesToAJapaneseFace) {
    EXPECT_EQ(fonts->glyph_family(), "IPAGothic");
    auto bold = resolve_glyph_face(kDefaultGlyphFace, true);
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->embolden); // the IPA faces have no bold: the outlines are thickened
}

TEST_F(SystemFontsTest, TheCellTopIsTheAscentLine) {
    // A cell height of 100 pixels: IPAGothic's Windows ascent is 1802 of 2203 units, so the
    // baseline is row 82; "x" stands above it, "g" reaches below it, both inside the cell.
    auto font = fonts->make_font(100, false);
    ASSERT_TRUE(font);
    const int x_bottom = DrawnGlyph(*font, u'x').bottom_row();
    const int g_bottom = DrawnGlyph(*font, u'g').bottom_row();
    EXPECT_GT(x_bottom, 60);
    EXPECT_LT(x_bottom, 82);
    EXPECT_GE(g_bottom, 82);
    EXPECT_LT(g_bottom, 100);
}

TEST_F(SystemFontsTest, KanaKanjiAndFullWidthPunctuationHaveGlyphs) {
    auto font = fonts->make_font(100, false);
    ASSERT_TRUE(font);
    const DrawnGlyph missing(*font, u'\uFFFF');
    for (char16_t code : {u'あ', u'ア', u'ッ', u'漢', u'字', u'。', u'「', u'！', u'？', u'ー'}) {
        const DrawnGlyph glyph(*font, code);
        EXPECT_GT(glyph.ink_count(), 0) << int(code);
        EXPECT_NE(glyph.bits, missing.bits) << int(code);
    }
}

TEST_F(SystemFontsTest, BoldThickensAndAnEmptyHeightDrawsNothing) {
    auto regular = fonts->make_font(80, false);
    auto bold = fonts->make_font(80, true);
    ASSERT_TRUE(regular && bold);
    EXPECT_GT(DrawnGlyph(*bold, u'あ').ink_count(), DrawnGlyph(*regular, u'あ').ink_count());
    auto empty = fonts->make_font(0, false);
    ASSERT_TRUE(empty);
    EXPECT_EQ(DrawnGlyph(*empty, u'あ').ink_count(), 0);
}

TEST_F(SystemFontsTest, InkOutsideTheCellIsCut) {
    // A cell narrower and lower than the glyph, and not a whole number of bytes wide.
    auto font = fonts->make_font(100, false);
    ASSERT_TRUE(font);
    std::vector<uint8_t> bits(3 * 20 + 1, 0xFF);
    font->draw(u'漢', {bits.data(), 21, 20, 3});
    EXPECT_EQ(bits.back(), 0xFF);
    bool inked = false;
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(bits[size_t(y * 3 + 2)] & 0x07, 0x07) << y; // columns 21 to 23
        inked = inked || bits[size_t(y * 3 + 2)] != 0xFF;
    }
    EXPECT_TRUE(inked);
}

} // namespace
} // namespace qelmar::platform
