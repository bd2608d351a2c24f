// Window pixels to the game's logical pixels through the present geometry, and back.
#include <gtest/gtest.h>

#include "input/geometry.h"

namespace qelmar::input {
namespace {

TEST(PresentGeometry, WindowPixelsBecomeLogicalPixels) {
    struct Case {
        PresentGeometry g;
        Point window, logical;
    } cases[] = {
        // Shown at its size: unchanged.
        {{640, 480, 640, 480, 0, 0}, {10, 20}, {10, 20}},
        // Twice the size: 201 * 640 / 1280 = 100.5 -> 100.
        {{640, 480, 1280, 960, 0, 0}, {201, 101}, {100, 50}},
        // Letterboxed at (240, 0) in a 1440 x 1080 present size of an 800 x 600 game.
        {{800, 600, 1440, 1080, 240, 0}, {240, 0}, {0, 0}},
        {{800, 600, 1440, 1080, 240, 0}, {1679, 1079}, {799, 599}},
        // Left of the picture: (100 - 240) * 800 / 1440 = -77.7 -> -77 (toward zero).
        {{800, 600, 1440, 1080, 240, 0}, {100, 10}, {-77, 5}},
        // A present size of 0 means unscaled; the offset still counts.
        {{640, 480, 0, 0, 5, 7}, {15, 17}, {10, 10}},
        {{640, 480, 1280, 0, 0, 0}, {100, 100}, {100, 100}},
    };
    for (const auto& c : cases) {
        Point p = window_to_logical(c.window, c.g);
        EXPECT_EQ(p.x, c.logical.x) << c.window.x << "," << c.window.y;
        EXPECT_EQ(p.y, c.logical.y) << c.window.x << "," << c.window.y;
    }
}

TEST(PresentGeometry, MarginsAreTheOffsetInLogicalPixels) {
    // 240 * 800 / 1440 = 133.3 -> 133.
    EXPECT_EQ(logical_margins({800, 600, 1440, 1080, 240, 0}), (Point{133, 0}));
    EXPECT_EQ(logical_margins({640, 480, 0, 0, 12, 3}), (Point{12, 3}));
}

TEST(PresentGeometry, LogicalPixelsFindAWindowPixelThatMapsBack) {
    const PresentGeometry shown[] = {
        {640, 480, 640, 480, 0, 0},     {640, 480, 960, 720, 0, 0}, {640, 480, 1280, 960, 0, 0},
        {800, 600, 1440, 1080, 240, 0}, {640, 480, 0, 0, 3, 4},
    };
    for (const auto& g : shown)
        for (int v = -700; v <= 900; v += 7) {
            Point back = window_to_logical(logical_to_window({v, -v}, g), g);
            EXPECT_EQ(back, (Point{v, -v})) << g.present_width << " " << v;
        }
}

} // namespace
} // namespace qelmar::input
