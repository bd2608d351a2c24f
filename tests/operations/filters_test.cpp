// The filters of the layer operations, one pixel or a small picture at a time; the expected
// values are worked out from the filter formulas by hand, or by plain loops written here.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/operations/filters.h"
#include "picture.h"

namespace qelmar::graphics {
namespace {

using test::argb;
using test::grey;
using test::Picture;

// A one-pixel filter applied to one pixel.
uint32_t filtered(const std::function<void(const Surface&, const Surface&)>& filter, uint32_t in) {
    Picture source(1, 1, {in}), dest(1, 1);
    filter(source.view(), dest.view());
    return dest.at(0, 0);
}

TEST(ColourFilters, EachPixelByItsFormula) {
    using namespace std::placeholders;
    struct Case {
        const char* what;
        std::function<void(const Surface&, const Surface&)> filter;
        uint32_t in, want;
    };
    const Case cases[] = {
        // c + v − 128, clamped; the alpha byte stays.
        {"brightness 130", [](auto& s, auto& d) { brightness(s, d, 130); }, argb(7, 100, 250, 10),
         argb(7, 102, 252, 12)},
        {"brightness 0", [](auto& s, auto& d) { brightness(s, d, 0); }, argb(7, 100, 250, 10),
         argb(7, 0, 122, 0)},
        {"brightness 128", [](auto& s, auto& d) { brightness(s, d, 128); }, argb(7, 1, 2, 3),
         argb(7, 1, 2, 3)},
        // Grey g = (10 + 20 + 100) / 3 = 43 is not used: levels work per channel. Red level 255:
        // 100 + ⌊155 × 127 / 128⌋ = 253; green 0x80 stays; blue 0: 10 − ⌊10 × 128 / 128⌋ = 0.
        {"levels 0xFF8000", [](auto& s, auto& d) { colour_levels(s, d, 0xFF8000); },
         argb(9, 100, 20, 10), argb(9, 253, 20, 0)},
        {"levels 0x808080", [](auto& s, auto& d) { colour_levels(s, d, 0x808080); },
         argb(9, 100, 20, 10), argb(9, 100, 20, 10)},
        // Red level 0x40: 100 − ⌊100 × 64 / 128⌋ = 50.
        {"levels 0x408080", [](auto& s, auto& d) { colour_levels(s, d, 0x408080); },
         argb(9, 100, 20, 10), argb(9, 50, 20, 10)},
        // Grey (90 + 60 + 30) / 3 = 60.
        {"saturate 0", [](auto& s, auto& d) { saturate(s, d, 0); }, argb(5, 30, 60, 90),
         argb(5, 60, 60, 60)},
        {"saturate 128", [](auto& s, auto& d) { saturate(s, d, 128); }, argb(5, 30, 60, 90),
         argb(5, 30, 60, 90)},
        // Half way to grey: 30 + ⌊30 × 64 / 128⌋ = 45, 90 + ⌊−30 × 64 / 128⌋ = 75.
        {"saturate 64", [](auto& s, auto& d) { saturate(s, d, 64); }, argb(5, 30, 60, 90),
         argb(5, 45, 60, 75)},
        // k = 128: every byte twice as far from 60.
        {"saturate 256", [](auto& s, auto& d) { saturate(s, d, 256); }, argb(5, 30, 60, 90),
         argb(5, 0, 60, 120)},
        // Sepia of black: blue ⌊−46347025 / 2^20⌋ and green ⌊−287585 / 2^20⌋ become 0, red
        // ⌊18748416 / 2^20⌋ = 17. Of white (Y = 1024 × 255 × 1024): 210, 254 and 255 (at most).
        {"sepia black", [](auto& s, auto& d) { sepia(s, d); }, argb(3, 0, 0, 0), argb(3, 17, 0, 0)},
        {"sepia white", [](auto& s, auto& d) { sepia(s, d); }, argb(3, 255, 255, 255),
         argb(3, 255, 254, 210)},
        {"invert", [](auto& s, auto& d) { invert(s, d); }, argb(40, 30, 20, 10),
         argb(40, 225, 235, 245)},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.filter, c.in), c.want) << c.what;
}

TEST(ColourFilters, SaturationStaysWithinTheBytes) {
    // Moving a pixel away from its grey by k / 128: k is the largest that keeps every byte in
    // range, found here by trying every k downwards.
    std::mt19937 rng(5);
    for (int n = 0; n < 300; ++n) {
        const uint32_t pixel = rng();
        const int value = 128 + int(rng() % 129);
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&pixel);
        const int g = (c[0] + c[1] + c[2]) / 3;
        auto moved = [&](int k, int i) {
            const int d = k * (c[i] - g);
            return c[i] + (d >= 0 ? d / 128 : -((-d + 127) / 128));
        };
        int k = value - 128;
        while (k > 0 && !(moved(k, 0) >= 0 && moved(k, 0) <= 255 && moved(k, 1) >= 0 &&
                          moved(k, 1) <= 255 && moved(k, 2) >= 0 && moved(k, 2) <= 255))
            --k;
        const uint32_t want = (pixel & 0xFF000000u) | uint32_t(moved(k, 2)) << 16 |
                              uint32_t(moved(k, 1)) << 8 | uint32_t(moved(k, 0));
        ASSERT_EQ(filtered([&](auto& s, auto& d) { saturate(s, d, value); }, pixel), want)
            << std::hex << pixel << std::dec << " at " << value;
    }
    // The blue byte alone limits k to 9 here: (10, 200, 240) around 150.
    EXPECT_EQ(filtered([](auto& s, auto& d) { saturate(s, d, 256); }, argb(1, 240, 200, 10)),
              argb(1, 246, 203, 0));
}

TEST(Threshold, WhiteFromThreeTimesTheValueInPlace) {
    Picture p(3, 1, {argb(1, 100, 100, 100), argb(2, 99, 100, 100), argb(3, 0, 0, 0)});
    threshold(p.view(), 100);
    EXPECT_EQ(p.at(0, 0), argb(1, 255, 255, 255));
    EXPECT_EQ(p.at(1, 0), argb(2, 0, 0, 0));
    threshold(p.view(), 0); // every sum reaches 0
    EXPECT_EQ(p.at(2, 0), argb(3, 255, 255, 255));
}

TEST(FlipAndMirror, AllFourBytesMove) {
    Picture p(2, 2, {1, 2, 3, 4}), out(2, 2);
    flip(p.view(), out.view());
    EXPECT_EQ(out.at(0, 0), 3u);
    EXPECT_EQ(out.at(1, 1), 2u);
    mirror(p.view(), out.view());
    EXPECT_EQ(out.at(0, 0), 2u);
    EXPECT_EQ(out.at(1, 1), 3u);
}

TEST(Mosaic, BlocksMeetAtTheCentre) {
    // Five columns: the centre 5 / 2 = 2 is a block boundary, blocks step outwards from it.
    Picture p(5, 1, {grey(10, 1), grey(20, 2), grey(30, 3), grey(40, 4), grey(50, 5)}), out(5, 1);
    mosaic(p.view(), out.view(), 2);
    const uint32_t two[] = {grey(15, 1), grey(15, 2), grey(35, 3), grey(35, 4), grey(50, 5)};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out.at(x, 0), two[x]) << x;
    mosaic(p.view(), out.view(), 3); // blocks 0–1 and 2–4
    const uint32_t three[] = {grey(15, 1), grey(15, 2), grey(40, 3), grey(40, 4), grey(40, 5)};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out.at(x, 0), three[x]) << x;
    mosaic(p.view(), out.view(), 1);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out.at(x, 0), p.at(x, 0)) << x;
}

// The box blur written plainly: every window summed anew.
Picture plain_blur(const Picture& in, int radius, bool rows, bool columns, bool with_alpha) {
    Picture across(in.width(), in.height()), out(in.width(), in.height());
    auto pass = [&](const Picture& from, Picture& to, int dx, int dy) {
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x)
                for (int k = 0; k < 4; ++k) {
                    int sum = 0, count = 0;
                    for (int d = -radius; d <= radius; ++d) {
                        const int sx = x + d * dx, sy = y + d * dy;
                        if (sx < 0 || sy < 0 || sx >= from.width() || sy >= from.height()) continue;
                        sum += from.byte(sx, sy, k);
                        ++count;
                    }
                    to.view().at(x, y)[k] = k == 3 && !with_alpha ? from.byte(x, y, 3) : uint8_t(sum / count);
                }
    };
    const Picture* from = &in;
    if (rows) {
        pass(in, across, 1, 0);
        from = &across;
    }
    if (columns) pass(*from, out, 0, 1);
    else out.buffer = std::move(across.buffer);
    return out;
}

TEST(BoxBlur, RunningSumsGiveEveryWindowsAverage) {
    const Picture in = Picture::random(13, 7, 3);
    struct Case {
        BlurDirection direction;
        bool rows, columns;
    };
    for (const Case c : {Case{BlurDirection::Both, true, true},
                         Case{BlurDirection::Horizontal, true, false},
                         Case{BlurDirection::Vertical, false, true}})
        for (int radius : {1, 2, 5, 40})
            for (bool with_alpha : {true, false}) {
                Picture out(13, 7);
                box_blur(in.view(), out.view(), radius, c.direction, with_alpha, nullptr);
                const Picture want = plain_blur(in, radius, c.rows, c.columns, with_alpha);
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 13; ++x)
                        ASSERT_EQ(out.at(x, y), want.at(x, y))
                            << "radius " << radius << " at " << x << ", " << y << " alpha "
                            << with_alpha << " direction " << int(c.direction);
            }
}

TEST(BoxBlur, BothWaysAveragesTheRowsAveragesAgain) {
    // A single 90 in a 3 × 3 picture: rows give 45 and 30, then the columns ⌊45 / 2⌋ = 22,
    // ⌊(0 + 45 + 0) / 3⌋ = 15 and ⌊30 / 2⌋, ⌊30 / 3⌋.
    Picture in(3, 3), out(3, 3);
    in.set(1, 1, grey(90));
    box_blur(in.view(), out.view(), 1, BlurDirection::Both, false, nullptr);
    const int want[3][3] = {{22, 15, 22}, {15, 10, 15}, {22, 15, 22}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(out.byte(x, y, 0), want[y][x]) << x << ", " << y;
            EXPECT_EQ(out.byte(x, y, 3), in.byte(x, y, 3)) << "alpha copied without the flag";
        }
}

TEST(Shadow, BlackWithTheBlurredAlpha) {
    Picture in(3, 1, {argb(0, 255, 255, 255), argb(255, 255, 255, 255), argb(0, 255, 255, 255)});
    Picture out(3, 1);
    shadow(in.view(), out.view(), 1, nullptr);
    EXPECT_EQ(out.at(0, 0), argb(127, 0, 0, 0));
    EXPECT_EQ(out.at(1, 0), argb(85, 0, 0, 0));
    EXPECT_EQ(out.at(2, 0), argb(127, 0, 0, 0));
}

TEST(Scatter, TheWindowsRuntimesRandomSequence) {
    // The first values of the C runtime's rand() from its default seed.
    CrtRandom random;
    for (int want : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358})
        EXPECT_EQ(random.next(), want);
}

TEST(Scatter, BlocksFromTheTopLeftThenFromTheBottomRight) {
    // 3 × 3: the first pass meets the block at (0, 0) only, the second the one at (1, 1).
    // rand() gives 41 and 18467: permutations 41 % 24 = 17, (0, 1, 3, 2), and 18467 % 24 = 11,
    // (0, 2, 3, 1). The alpha bytes stay.
    Picture p(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) p.set(x, y, argb(x + 3 * y, 0, y, x));
    CrtRandom random;
    scatter(p.view(), 2, random);
    auto colour = [](int x, int y) { return uint32_t(y) << 8 | uint32_t(x); };
    auto at = [&](int x, int y) { return p.at(x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), colour(0, 0));
    EXPECT_EQ(at(1, 0), colour(1, 0));
    EXPECT_EQ(at(0, 1), colour(1, 1)); // the first pass
    EXPECT_EQ(at(1, 1), colour(0, 1)); // the first pass, kept by the second
    EXPECT_EQ(at(2, 1), colour(1, 2));
    EXPECT_EQ(at(1, 2), colour(2, 2));
    EXPECT_EQ(at(2, 2), colour(2, 1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.byte(x, y, 3), x + 3 * y);
}

TEST(Waves, RowsAndColumnsShiftByTheTruncatedWave) {
    Picture in(4, 2), out(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) in.set(x, y, uint32_t(10 * y + x));
    // Rows, phase 90: y = 0 shifts by 3 × sin 90° = 3, y = 1 by trunc(3 × sin 91°) = 2; the
    // sources clamped to the last column.
    wave(in.view(), out.view(), 3, 90, true, false);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out.at(x, 0), 3u) << x;
        EXPECT_EQ(out.at(x, 1), uint32_t(10 + std::min(x + 2, 3))) << x;
    }
    // Columns, phase 180: x = 0 shifts by −1 × cos 180° = 1, the others by trunc(−cos 181°…)
    // = 0 (0.9998 and less).
    wave(in.view(), out.view(), -1, 180, false, true);
    EXPECT_EQ(out.at(0, 0), 10u);
    EXPECT_EQ(out.at(0, 1), 10u);
    EXPECT_EQ(out.at(1, 0), 1u);
    // Both, with amplitude 0: nothing moves.
    wave(in.view(), out.view(), 0, 45, true, true);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.at(x, 1), in.at(x, 1));
}

TEST(Swirl, TurnsByDistanceFromTheCentre) {
    // 4 × 4 around (2, 2): N = ⌊(√32 + 1) / 2⌋ + 1 = 4, so value 3600 turns distance d by
    // 360 − 90 d degrees: 360 at the centre, 270 at distance 1 (c = 0, s = −256), 180 at 2.
    Picture in = Picture::random(4, 4, 9), out(4, 4);
    SwirlDistances distances;
    swirl(in.view(), out.view(), 3600, distances);
    EXPECT_EQ(out.at(2, 2), in.at(2, 2));
    // (3, 2): (2 + ((0 × −256 + 1 × 0) >> 8), 2 + ((1 × −256 + 0) >> 8)) = (2, 1).
    EXPECT_EQ(out.at(3, 2), in.at(2, 1));
    // (2, 1): (2 + ((1 × −256) >> 8), 2) = (1, 2).
    EXPECT_EQ(out.at(2, 1), in.at(1, 2));
    // (0, 2) at distance 2: (2 + ((−2 × −256) >> 8), 2) = (4, 2), clamped to (3, 2).
    EXPECT_EQ(out.at(0, 2), in.at(3, 2));
    // Value 0 turns nothing, with the table kept; another size makes a new table.
    swirl(in.view(), out.view(), 0, distances);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out.at(x, y), in.at(x, y));
    EXPECT_EQ(distances.of(3, 1), (std::vector<int>{1, 0, 1}));
}

TEST(Fills, PixelsAndAlphaBytes) {
    Picture p(2, 1, {argb(1, 2, 3, 4), argb(5, 6, 7, 8)});
    set_alpha(p.view(), 0x80);
    EXPECT_EQ(p.at(1, 0), argb(0x80, 6, 7, 8));
    fill(p.view(), 0x12345678);
    EXPECT_EQ(p.at(0, 0), 0x12345678u);
}

} // namespace
} // namespace qelmar::graphics
