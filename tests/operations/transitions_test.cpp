// Pastes, the cross-fade, the rule transition and the comparisons: where they draw and what.
#include <gtest/gtest.h>

#include "graphics/operations/transitions.h"
#include "picture.h"

namespace qelmar::graphics {
namespace {

using test::argb;
using test::grey;
using test::Picture;

// The operations are built once on first use and then shared by every test here.
const PixelOps& ops() {
    static const auto built = make_pixel_ops(detect_cpu_features(), true, true);
    return *built;
}

TEST(Overlap, ClippedToThePicture) {
    const Picture dest(4, 3);
    struct Case {
        int64_t x, y;
        int w, h;
        Overlap want;
    };
    // Each expected overlap is listed as destination x and y, then source x and y, then width and
    // height. A start at (−1, −2) skips one source column and two rows and keeps 2 × 2. A start at
    // (3, 2) keeps only the corner pixel. Starting at x = 4 or at the int64 extremes leaves
    // nothing.
    const Case cases[] = {
        {1, 1, 2, 2, {1, 1, 0, 0, 2, 2}},
        {-1, -2, 3, 4, {0, 0, 1, 2, 2, 2}},
        {3, 2, 5, 5, {3, 2, 0, 0, 1, 1}},
        {4, 0, 2, 2, {}},
        {INT64_MIN, INT64_MAX, 2, 2, {}},
    };
    for (const Case& c : cases) {
        const Overlap o = overlap(c.x, c.y, c.w, c.h, dest.view());
        EXPECT_EQ(o.empty(), c.want.empty()) << c.x << ", " << c.y;
        // Positions are compared only when the overlap isn't empty.
        if (o.empty()) continue;
        EXPECT_EQ(std::tie(o.x, o.y, o.source_x, o.source_y, o.width, o.height),
                  std::tie(c.want.x, c.want.y, c.want.source_x, c.want.source_y, c.want.width,
                           c.want.height));
    }
}

TEST(Paste, OverTheDestinationWithItsAlpha) {
    // Half-transparent red over opaque white: A' = 255 + 128 − 128, c = ⌊256 × 128 / 255⌋ = 128,
    // so blue and green 255 + ⌊−255 × 128 / 256⌋ = 127.
    const Picture red(1, 1, {argb(128, 255, 0, 0)});
    Picture white(3, 1, {grey(255), grey(255), grey(255)});
    // The one-pixel source goes at (1, 0) at full opacity 256, so pixel 0 keeps its white.
    paste(ops(), red.view(), white.view(), 1, 0, 256);
    EXPECT_EQ(white.at(0, 0), grey(255));
    EXPECT_EQ(white.at(1, 0), argb(255, 255, 127, 127));
    paste(ops(), red.view(), white.view(), 2, 0, 0); // opacity 0 draws nothing
    EXPECT_EQ(white.at(2, 0), grey(255));
}

TEST(CrossFade, FirstPlusTheWeightedDifference) {
    const Picture black(2, 2), light(2, 2, {grey(200), grey(200), grey(200), grey(200)});
    Picture out(3, 3);
    // Weight 129: 200 × 129 / 256 = 100.8; the alpha bytes fade too: 255 × 129 / 256 = 128.5.
    cross_fade(ops(), black.view(), light.view(), out.view(), 1, 1, 129, nullptr);
    // Pixels outside the 2 × 2 area placed at (1, 1) keep the zero the picture started with.
    EXPECT_EQ(out.at(0, 0), 0u);
    EXPECT_EQ(out.at(1, 1), grey(100, 128));
    EXPECT_EQ(out.at(2, 2), grey(100, 128));
    // At weight 256 the difference is added whole, giving the second picture exactly.
    cross_fade(ops(), black.view(), light.view(), out.view(), 0, 0, 256, nullptr);
    EXPECT_EQ(out.at(1, 1), grey(200));
}

TEST(RuleTransition, ThroughTheBlueBytesOfTheRule) {
    const Picture first(2, 1, {grey(0), grey(0)}), second(2, 1, {grey(200), grey(200)});
    // Only the blue bytes of the rule are set: 0x40 under the left pixel and 0xC0 under the right.
    const Picture rule(2, 1, {0x40, 0xC0});
    Picture out(2, 1);
    auto transition = [&](int progress, int softness) {
        rule_transition(ops(), first.view(), second.view(), rule.view(), out.view(), 0, 0,
                        progress, softness);
        return std::pair{out.at(0, 0), out.at(1, 0)};
    };
    // Progress 0 keeps the first picture and 255 gives the second, whatever the rule holds.
    EXPECT_EQ(transition(0, 0), std::pair(grey(0), grey(0)));
    EXPECT_EQ(transition(255, 0), std::pair(grey(200), grey(200)));
    // A hard edge at progress 128: mask bytes from 128 on weigh 256 (still the first picture),
    // those below weigh 0 (the second).
    EXPECT_EQ(transition(128, 256), std::pair(grey(200), grey(0)));
    // Softness 0: every weight is 256 − 128 + 1 = 129: 200 − ⌊129 × 200 / 256⌋ = 100; the
    // alpha bytes are equal and stay.
    EXPECT_EQ(transition(128, 0), std::pair(grey(100), grey(100)));
}

TEST(Compare, KeepsTheDifferingOrTheEqualPixels) {
    const Picture source(2, 1, {1, 2});
    Picture dest(2, 1, {1, 3});
    // With false, the equal pixel becomes 0 and the differing one takes the source's value 2.
    compare(source.view(), dest.view(), 0, 0, false);
    EXPECT_EQ(dest.at(0, 0), 0u);
    EXPECT_EQ(dest.at(1, 0), 2u);
    Picture again(2, 1, {1, 3});
    // With true it is the other way round: the equal pixel keeps its 1 and the differing one
    // becomes 0.
    compare(source.view(), again.view(), 0, 0, true);
    EXPECT_EQ(again.at(0, 0), 1u);
    EXPECT_EQ(again.at(1, 0), 0u);
}

} // namespace
} // namespace qelmar::graphics
