// Rotation: the exact angles, the quarter turns with their central span, and every other angle
// against a plain computation of each pixel's source.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/operations/rotation.h"
#include "picture.h"

namespace qelmar::graphics {
namespace {

using test::Picture;

TEST(Rotation, ZeroCopiesAndAHalfTurnIsExact) {
    const Picture in = Picture::random(5, 3, 1);
    Picture out(5, 3);
    rotate(in.view(), out.view(), 0, RotationMethod::Clear);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out.at(x, y), in.at(x, y));
    rotate(in.view(), out.view(), 180, RotationMethod::Clear);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out.at(x, y), in.at(4 - x, 2 - y));
}

TEST(Rotation, QuarterTurnsDrawTheCentralColumns) {
    // 4 × 4 about (2, 2) with cos 0 and sin ±1: at 90 degrees pixel (x, y) comes from
    // (4 − y, x), at 270 from (y, 4 − x). The span is columns 0 to 2 (the last column stays 0);
    // sources beyond the picture give 0.
    const Picture in = Picture::random(4, 4, 2);
    Picture out(4, 4);
    rotate(in.view(), out.view(), 90, RotationMethod::Clear);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool drawn = x < 3 && y >= 1;
            EXPECT_EQ(out.at(x, y), drawn ? in.at(4 - y, x) : 0u) << x << ", " << y;
        }
    rotate(in.view(), out.view(), 270, RotationMethod::Clear);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool drawn = x >= 1 && x < 3;
            EXPECT_EQ(out.at(x, y), drawn ? in.at(y, 4 - x) : 0u) << x << ", " << y;
        }
    // A wide picture: only the columns within h / 2 of the centre, 6 / 2 − 2 / 2 = 2 to 4.
    const Picture wide = Picture::random(6, 2, 3);
    Picture turned(6, 2);
    rotate(wide.view(), turned.view(), 90, RotationMethod::Clear);
    for (int x : {0, 1, 4, 5}) EXPECT_EQ(turned.at(x, 1), 0u) << x;
}

// Every other angle worked out pixel by pixel: the source in 16.16 from the centre, the span of
// columns whose sources lie inside the picture widened by one and ending before the last column.
Picture turned_plainly(const Picture& in, int angle, RotationMethod method, uint32_t background) {
    const int w = in.width(), h = in.height();
    Picture out(w, h);
    const double a = angle * 3.1415926535 / 180;
    const int64_t kc = int64_t(std::cos(a) * 65536), ks = int64_t(std::sin(a) * 65536);
    for (int y = 0; y < h; ++y) {
        auto source = [&](int x) {
            return std::pair{int64_t(w / 2) * 65536 + kc * (x - w / 2) - ks * (y - h / 2),
                             int64_t(h / 2) * 65536 + ks * (x - w / 2) + kc * (y - h / 2)};
        };
        int first = w, last = -1;
        for (int x = 0; x < w; ++x) {
            auto [sx, sy] = source(x);
            if (sx >= 0 && sx < int64_t(w) * 65536 && sy >= 0 && sy < int64_t(h) * 65536)
                first = std::min(first, x), last = std::max(last, x);
        }
        const int begin = std::max(first - 1, 0), end = std::min(last + 2, w - 1);
        for (int x = 0; x < w; ++x) {
            auto [sx, sy] = source(x);
            const int64_t px = method == RotationMethod::Clear ? (sx >> 16) : sx / 65536;
            const int64_t py = method == RotationMethod::Clear ? (sy >> 16) : sy / 65536;
            const bool in_span = last >= 0 && x >= begin && x < end;
            const bool inside = px >= 0 && px < w && py >= 0 && py < h;
            if (in_span && inside)
                out.set(x, y, in.at(int(px), int(py)));
            else
                out.set(x, y, method == RotationMethod::Clear ? 0 : background);
        }
    }
    return out;
}

TEST(Rotation, OtherAnglesInTheirSpan) {
    const Picture in = Picture::random(9, 7, 4);
    for (int angle : {1, 30, 45, 135, 200, 300, 359})
        for (auto method : {RotationMethod::Clear, RotationMethod::Keep}) {
            Picture out(9, 7);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x) out.set(x, y, 0x11223344);
            rotate(in.view(), out.view(), angle, method);
            const Picture want = turned_plainly(in, angle, method, 0x11223344);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x)
                    ASSERT_EQ(out.at(x, y), want.at(x, y))
                        << angle << " degrees, method " << int(method) << " at " << x << ", " << y;
            // The last column is never drawn.
            for (int y = 0; y < 7; ++y)
                EXPECT_EQ(out.at(8, y), method == RotationMethod::Clear ? 0u : 0x11223344u);
        }
}

} // namespace
} // namespace qelmar::graphics
