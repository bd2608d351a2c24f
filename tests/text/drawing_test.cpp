// The drawing step on synthetic cells: no font is involved.
#include <gtest/gtest.h>

#include <set>

#include "graphics/text/glyph_drawing.h"
#include "text_fixture.h"

namespace qelmar::text {
namespace {

using test::Cell;
using test::TestTarget;

TEST(CoverageTable, CountsInkOfTheRightHalfPlus256TimesTheLeftHalf) {
    const auto& table = coverage_table();
    EXPECT_EQ(table[0xFF], 0);             // all paper
    EXPECT_EQ(table[0x00], 4 + 256 * 4);   // all ink
    EXPECT_EQ(table[0x0F], 256 * 4);       // ink on the left
    EXPECT_EQ(table[0xF0], 4);             // ink on the right
    EXPECT_EQ(table[0x5A], 2 + 256 * 2);   // 0101 1010
    EXPECT_EQ(table[0x7E], 1 + 256 * 1);   // 0111 1110
    EXPECT_EQ(cell_side(20), 2 * 32 + 64); // 80 / 32 = 2
    EXPECT_EQ(cell_side(32), 4 * 32 + 64);
    EXPECT_EQ(cell_side(256), 32 * 32 + 64);
}

// A smooth glyph of 2 × 2 output pixels with `samples` ink samples in the 4 × 4 block of column
// `column`, drawn over background 0 with one colour.
uint32_t smooth_pixel(int samples, int column) {
    Cell cell(64);
    for (int k = 0; k < samples; ++k) cell.ink(4 * column + k % 4, k / 4);
    TestTarget target(4, 4);
    GlyphLook look{2, 2, 0x123456, 0x123456, 0, 0, true, false};
    draw_glyph(target.picture(), cell.view(), look, 0, 0);
    return target.pixel(column, 0);
}

TEST(DrawGlyph, SmoothAlphaIs18PerInkSampleUpTo255) {
    struct Case {
        int samples;
        uint32_t alpha;
    };
    for (Case c : {Case{0, 0}, {1, 18}, {7, 126}, {14, 252}, {15, 255}, {16, 255}}) {
        for (int column : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.samples << " samples, column " << column);
            EXPECT_EQ(smooth_pixel(c.samples, column), c.alpha << 24 | 0x123456);
        }
    }
}

TEST(DrawGlyph, RowsAreScaledByLineHeightOverSize) {
    // Size 2, line height 4: q = 200, so smooth output row u reads cell rows 2u to 2u + 3 and a
    // 1-bit output row u reads cell row u / 2.
    Cell cell(64);
    for (int x = 0; x < 4; ++x) cell.ink(x, 5);
    TestTarget target(2, 4);
    GlyphLook look{2, 4, 0xFFFFFF, 0xFFFFFF, 0, 0, true, false};
    draw_glyph(target.picture(), cell.view(), look, 0, 0);
    const uint32_t four_samples = 72u << 24 | 0xFFFFFF, none = 0xFFFFFF;
    EXPECT_EQ(target.pixel(0, 0), none);
    EXPECT_EQ(target.pixel(0, 1), four_samples);
    EXPECT_EQ(target.pixel(0, 2), four_samples);
    EXPECT_EQ(target.pixel(0, 3), none);

    Cell one_bit(64);
    one_bit.ink(0, 1);
    look.smooth = false;
    draw_glyph(target.picture(), one_bit.view(), look, 0, 0);
    for (int u = 0; u < 4; ++u)
        EXPECT_EQ(target.pixel(0, u), u >= 2 ? 0xFFFFFFFFu : 0xFF000000u) << "row " << u;
}

// The nine gradients, worked out separately: corner colours from the table of gradient types,
// then the left and right edges down the rows and the row across.
uint32_t expected_gradient(int type, uint32_t a, uint32_t b, int i, int u, int columns, int rows) {
    auto per_channel = [](uint32_t x, uint32_t y, auto f) {
        uint32_t out = 0;
        for (int s : {16, 8, 0}) out |= uint32_t(f(int(x >> s & 0xFF), int(y >> s & 0xFF))) << s;
        return out;
    };
    const uint32_t m = per_channel(a, b, [](int x, int y) { return x + (y - x) / 2; });
    const uint32_t corners[9][4] = {// TL, TR, BL, BR
                                    {a, a, a, a}, {a, a, b, b}, {b, b, a, a},
                                    {a, b, a, b}, {b, a, b, a}, {a, m, m, b},
                                    {m, a, b, m}, {b, m, m, a}, {m, b, a, m}};
    const uint32_t* c = corners[type];
    auto along = [&](uint32_t from, uint32_t to, int k, int n) {
        return per_channel(from, to, [&](int x, int y) { return x + (y - x) * k / (n - 1); });
    };
    return along(along(c[0], c[2], u, rows), along(c[1], c[3], u, rows), i, columns);
}

TEST(DrawGlyph, NineGradientsInterpolateTheCornersRowsFirst) {
    const uint32_t a = 0x0A1BF0, b = 0xF3E107;
    const int columns = 5, rows = 4;
    Cell cell(64);
    cell.ink_all();
    for (int type = 0; type <= 8; ++type) {
        TestTarget target(columns, rows);
        GlyphLook look{columns, rows, a, int32_t(b), type, 0, false, false};
        draw_glyph(target.picture(), cell.view(), look, 0, 0);
        for (int u = 0; u < rows; ++u)
            for (int i = 0; i < columns; ++i)
                ASSERT_EQ(target.pixel(i, u),
                          0xFF000000u + expected_gradient(type, a, b, i, u, columns, rows))
                    << "gradient " << type << " at " << i << "," << u;
    }
}

TEST(DrawGlyph, ColourTwoOfMinusOneIsColourOne) {
    Cell cell(64);
    cell.ink_all();
    TestTarget target(3, 3);
    GlyphLook look{3, 3, 0x336699, -1, 1, 0, false, false};
    draw_glyph(target.picture(), cell.view(), look, 0, 0);
    EXPECT_EQ(target.pixel(2, 2), 0xFF336699u);
}

TEST(DrawGlyph, BackgroundZeroReplacesAndBackgroundOneLaysOver) {
    // Output pixel 0 has 8 ink samples (alpha 144), pixel 1 none.
    Cell smooth(64);
    for (int k = 0; k < 8; ++k) smooth.ink(k % 4, k / 4);
    const uint32_t under = 0x80102030;
    struct Case {
        bool smooth, over;
        uint32_t ink, paper;
    };
    const Case cases[] = {
        {true, false, 144u << 24 | 0xFF8000, 0x00FF8000},
        // A' = 144 + 128 - 145 * 128 / 256 = 200; red 16 + 145 * 239 / 201 = 188, green
        // 32 + 145 * 96 / 201 = 101, blue 48 + 145 * -48 / 201 = 48 - 34 = 14. Without ink:
        // A' = 128 - 128 / 256 = 128, red 16 + 239 / 129 = 17, green and blue stay.
        {true, true, 0xC8BC650E, 0x80112030},
        {false, false, 0xFFFF8000, 0xFF000000},
        {false, true, 0xFFFF8000, under},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "smooth " << c.smooth << ", over " << c.over);
        Cell one_bit(64);
        one_bit.ink(0, 0);
        TestTarget target(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) target.pixels.view().row32(y)[x] = under;
        GlyphLook look{2, 2, 0xFF8000, 0xFF8000, 0, 0, c.smooth, c.over};
        draw_glyph(target.picture(), (c.smooth ? smooth : one_bit).view(), look, 0, 0);
        EXPECT_EQ(target.pixel(0, 0), c.ink);
        EXPECT_EQ(target.pixel(1, 0), c.paper);
    }
}

TEST(DrawGlyph, DirectionsTurnTheGlyphAndItsGradient) {
    // A 3 × 2 glyph with ink only in its top-left pixel, drawn at (2, 3); the output area of a
    // quarter turn is 2 wide and 3 high.
    struct Case {
        int direction;
        TextRect area;
        int ink_x, ink_y;
    };
    const Case cases[] = {{0, {2, 3, 3, 2}, 2, 3},
                          {1, {2, 3, 2, 3}, 3, 3}, // top-left goes to the top-right
                          {2, {2, 3, 3, 2}, 4, 4},
                          {3, {2, 3, 2, 3}, 2, 5}, // top-left goes to the bottom-left
                          {5, {2, 3, 3, 2}, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        Cell cell(64);
        cell.ink(0, 0);
        TestTarget target(10, 10);
        GlyphLook look{3, 2, 0x0000FF, 0x0000FF, 0, c.direction, false, false};
        const TextRect area = draw_glyph(target.picture(), cell.view(), look, 2, 3);
        EXPECT_EQ(std::tie(area.x, area.y, area.width, area.height),
                  std::tie(c.area.x, c.area.y, c.area.width, c.area.height));
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.area.x && x < c.area.x + c.area.width && y >= c.area.y &&
                                    y < c.area.y + c.area.height;
                const uint32_t expected = x == c.ink_x && y == c.ink_y ? 0xFF0000FF
                                          : inside                     ? 0xFF000000
                                                                       : 0;
                ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
            }
        }
    }

    // Gradient 1 runs from the glyph's top to its bottom: a quarter turn clockwise puts colour
    // 1 on the right edge.
    Cell cell(64);
    cell.ink_all();
    TestTarget target(4, 4);
    GlyphLook look{4, 4, 0x000010, 0x0000F0, 1, 1, false, false};
    draw_glyph(target.picture(), cell.view(), look, 0, 0);
    EXPECT_EQ(target.pixel(3, 0), 0xFF000010u);
    EXPECT_EQ(target.pixel(0, 3), 0xFF0000F0u);
}

TEST(DrawGlyph, DrawsNothingUnlessTheAreaLiesInsideThePicture) {
    Cell cell(64);
    cell.ink_all();
    GlyphLook look{3, 2, 0xFFFFFF, 0xFFFFFF, 0, 0, false, false};
    for (auto [x, y] : {std::pair{8, 0}, {0, 9}, {-1, 0}, {0, -1}}) {
        TestTarget target(10, 10);
        EXPECT_TRUE(draw_glyph(target.picture(), cell.view(), look, x, y).empty());
        EXPECT_EQ(target.pixel(9, 9), 0u);
    }
    TestTarget target(10, 10);
    look.direction = 1; // 2 wide and 3 high
    EXPECT_FALSE(draw_glyph(target.picture(), cell.view(), look, 8, 0).empty());
    EXPECT_TRUE(draw_glyph(target.picture(), cell.view(), look, 0, 8).empty());
}

TEST(DrawGlyph, OddSizesNeitherDivideByZeroNorReadPastTheCell) {
    Cell cell(cell_side(256));
    cell.ink_all();
    // A line height below a hundredth of the size maps rows with a divisor of 0: nothing drawn.
    TestTarget wide(300, 10);
    EXPECT_TRUE(draw_glyph(wide.picture(), cell.view(),
                           {200, 1, 0xFFFFFF, 0xFFFFFF, 0, 0, true, false}, 0, 0)
                    .empty());
    EXPECT_EQ(wide.pixel(0, 0), 0u);
    // Size 256 over 5 rows: q = 1, so row 4 starts at cell row 1600, below the 1088-row cell;
    // rows below the cell read as paper.
    EXPECT_FALSE(draw_glyph(wide.picture(), cell.view(),
                            {256, 5, 0xFFFFFF, 0xFFFFFF, 0, 0, true, false}, 0, 0)
                     .empty());
    EXPECT_EQ(wide.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(wide.pixel(0, 4), 0x00FFFFFFu);
    // One column and one row: a gradient edge of one pixel keeps its first colour.
    TestTarget one(1, 1);
    draw_glyph(one.picture(), cell.view(), {1, 1, 0x102030, 0x405060, 5, 0, false, false}, 0, 0);
    EXPECT_EQ(one.pixel(0, 0), 0xFF102030u);
}

TEST(OutlinePasses, OncePlainlyNineTimesAroundOrThreeTimesAsAShadow) {
    auto positions = [](int h) {
        OutlinePasses p = outline_passes(10, 20, h);
        return std::vector<std::array<int, 2>>(p.at.begin(), p.at.begin() + p.count);
    };
    EXPECT_EQ(positions(0), (std::vector<std::array<int, 2>>{{10, 20}}));
    const auto around = positions(2);
    ASSERT_EQ(around.size(), 9u);
    std::set<std::array<int, 2>> distinct(around.begin(), around.end());
    for (int dx : {-2, 0, 2})
        for (int dy : {-2, 0, 2}) EXPECT_TRUE(distinct.count({10 + dx, 20 + dy}));
    EXPECT_EQ(around.back(), (std::array<int, 2>{8, 22}));
    EXPECT_EQ(positions(12), (std::vector<std::array<int, 2>>{{12, 20}, {10, 22}, {12, 22}}));
}

} // namespace
} // namespace qelmar::text
