/*
 * Rotates a picture about its centre by nearest neighbour in 16.16 fixed point, one destination
 * row at a time. For each row it finds the source of column 0 and steps it by (kc, ks) per column.
 * It calls columns_within once per source axis to limit the drawn columns to those whose sources
 * fall inside the picture.
 */
#include "graphics/operations/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/numbers.h"

namespace qelmar::graphics {
namespace {

// The columns x of [0, width) with 0 ≤ start + step × x < limit, as [first, end).
std::pair<int64_t, int64_t> columns_within(int64_t start, int64_t step, int64_t limit,
                                           int64_t width) {
    // Example: start −70000, step 65536, limit 10 << 16, width 20 gives first 2 (column 1's source
    // is −4464) and end 12 (column 11's is 650896, column 12's 716432).
    int64_t first = 0, end = width;
    if (step == 0) {
        if (start < 0 || start >= limit) end = 0;
    } else if (step > 0) {
        first = -floor_div(start, step);                 // ⌈−start / step⌉
        end = floor_div(limit - start - 1, step) + 1;
    } else {
        first = floor_div(start - limit, -step) + 1;
        end = floor_div(start, -step) + 1;
    }
    return {std::max<int64_t>(first, 0), std::min(end, width)};
}

} // namespace

void rotate(const Surface& source, const Surface& dest, int angle, RotationMethod method) {
    const int w = source.width, h = source.height;
    if (angle == 0) {
        for (int y = 0; y < h; ++y) std::memcpy(dest.row(y), source.row(y), size_t(w) * 4);
        return;
    }
    if (angle == 180) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(dest.at(x, y), source.at(w - 1 - x, h - 1 - y), 4);
        return;
    }
    const double radians = angle * 3.1415926535 / 180;
    const int64_t kc = int64_t(std::cos(radians) * 65536), ks = int64_t(std::sin(radians) * 65536);
    const int64_t cx = w / 2, cy = h / 2, width_limit = int64_t(w) << 16,
                  height_limit = int64_t(h) << 16;
    for (int y = 0; y < h; ++y) {
        // The source of column 0 in 16.16; each column to the right adds (kc, ks).
        const int64_t sx0 = (cx << 16) - kc * cx - ks * (y - cy);
        const int64_t sy0 = (cy << 16) - ks * cx + kc * (y - cy);
        int64_t first, end;
        if (angle == 90 || angle == 270) {
            first = std::max<int64_t>(0, cx - cy);
            end = std::min<int64_t>(cx + cy, w - 1);
        } else {
            const auto [xf, xe] = columns_within(sx0, kc, width_limit, w);
            const auto [yf, ye] = columns_within(sy0, ks, height_limit, w);
            first = std::max(xf, yf);
            end = std::min(xe, ye);
            if (first < end) {
                // Widened by one pixel on each side, since a source just outside the picture may
                // still round into it; the bounds test below skips those that do not.
                first = std::max<int64_t>(first - 1, 0);
                end = std::min<int64_t>(end + 1, w - 1);
            }
        }
        uint8_t* out = dest.row(y);
        // Only Clear zeroes the row, so with Keep the columns outside the span, and those whose
        // source falls outside, keep what dest already held.
        if (method == RotationMethod::Clear) std::memset(out, 0, size_t(w) * 4);
        for (int64_t x = first; x < end; ++x) {
            const int64_t fx = sx0 + kc * x, fy = sy0 + ks * x;
            // The arithmetic shift rounds down and the division truncates toward zero: a source at
            // −0.5 becomes −1 (skipped) with Clear and 0 (drawn) with Keep.
            const int64_t sx = method == RotationMethod::Clear ? fx >> 16 : fx / 65536;
            const int64_t sy = method == RotationMethod::Clear ? fy >> 16 : fy / 65536;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                std::memcpy(out + x * 4, source.at(int(sx), int(sy)), 4);
        }
    }
}

} // namespace qelmar::graphics
