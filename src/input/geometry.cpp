/*
 * Converts points between a window's pixels and the game's logical pixels through a
 * PresentGeometry. window_to_logical removes the offset and scales down, logical_to_window inverts
 * that with rounded-up division so the cursor lands on a pixel that maps back, and logical_margins
 * scales the letterbox offset. A zero present width or height skips scaling.
 */
#include "input/geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qelmar::input {
namespace {

bool scaled(const PresentGeometry& g) {
    return g.present_width != 0 && g.present_height != 0;
}

int scale(int value, int to, int from) {
    return int(int64_t(value) * to / from);
}

// The value v with the smallest magnitude whose scale(v, to, from) is `value`, when there is one.
int64_t unscale(int value, int to, int from) {
    int64_t magnitude = value < 0 ? -int64_t(value) : value;
    // Ceiling division: value 3 with logical 320 and present 640 gives (1920 + 319) / 320 = 6, and
    // scale(6, 320, 640) = 3.
    int64_t v = (magnitude * from + to - 1) / to;
    return value < 0 ? -v : v;
}

int clamp_to_int(int64_t v) {
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

Point window_to_logical(Point p, const PresentGeometry& g) {
    p.x -= g.offset_x;
    p.y -= g.offset_y;
    if (!scaled(g)) return p;
    return {scale(p.x, g.logical_width, g.present_width),
            scale(p.y, g.logical_height, g.present_height)};
}

Point logical_to_window(Point p, const PresentGeometry& g) {
    int64_t x = p.x, y = p.y;
    // The logical-size check keeps unscale from dividing by zero.
    if (scaled(g) && g.logical_width > 0 && g.logical_height > 0) {
        x = unscale(p.x, g.logical_width, g.present_width);
        y = unscale(p.y, g.logical_height, g.present_height);
    }
    return {clamp_to_int(x + g.offset_x), clamp_to_int(y + g.offset_y)};
}

Point logical_margins(const PresentGeometry& g) {
    if (!scaled(g)) return {g.offset_x, g.offset_y};
    return {scale(g.offset_x, g.logical_width, g.present_width),
            scale(g.offset_y, g.logical_height, g.present_height)};
}

} // namespace qelmar::input
