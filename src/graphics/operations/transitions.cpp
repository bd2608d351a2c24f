/*
 * Draws source pictures onto a destination at a signed 64-bit offset. Each operation reduces its
 * sources to their common size, asks overlap for the clipped rectangle and the matching source
 * corner, then works row by row. It goes through the PixelOps row functions, or directly on bytes
 * or 32-bit pixels for the rule transition and the comparison. Only cross_fade hands its rows to
 * jobs.
 */
#include "graphics/operations/transitions.h"

#include <algorithm>
#include <cstring>

#include "graphics/composition.h"

namespace qelmar::graphics {
namespace {

// The pictures of a transition share their coordinates: the part all of them have.
Surface common_part(const Surface& a, const Surface& b) {
    // Keeps a's pixels and stride; only the size shrinks, so the result addresses a's pixels
    // alone.
    Surface s = a;
    s.width = std::min(a.width, b.width);
    s.height = std::min(a.height, b.height);
    return s;
}

} // namespace

Overlap overlap(int64_t x, int64_t y, int width, int height, const Surface& dest) {
    // Far beyond any picture either way: keeps the sums below from overflowing.
    constexpr int64_t kFar = int64_t(1) << 40;
    x = std::clamp(x, -kFar, kFar);
    y = std::clamp(y, -kFar, kFar);
    // Example: x −3, y 5, a 10 × 4 picture and an 8 × 7 destination give left 0, top 5, right 7,
    // bottom 7, a 7 × 2 overlap at (0, 5) taken from (3, 0) of the picture.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + width, dest.width);
    const int64_t bottom = std::min<int64_t>(y + height, dest.height);
    if (right <= left || bottom <= top) return {};
    return {int(left), int(top), int(left - x), int(top - y), int(right - left), int(bottom - top)};
}

void paste(const PixelOps& ops, const Surface& source, const Surface& dest, int64_t x, int64_t y,
           int source_opacity) {
    const Overlap o = overlap(x, y, source.width, source.height, dest);
    // Opacity 0 returns before touching dest; paste_faded has no such early return.
    if (o.empty() || source_opacity == 0) return;
    const size_t bytes = size_t(o.width) * 4;
    for (int i = 0; i < o.height; ++i) {
        uint8_t* d = dest.at(o.x, o.y + i);
        const uint8_t* s = source.at(o.source_x, o.source_y + i);
        if (source_opacity == kFullOpacity)
            ops.over(d, s, bytes);
        else
            ops.over(d, s, source_opacity, bytes);
    }
}

void paste_faded(const PixelOps& ops, const Surface& source, const Surface& dest, int64_t x,
                 int64_t y, int source_opacity, int dest_opacity) {
    const Overlap o = overlap(x, y, source.width, source.height, dest);
    if (o.empty()) return;
    const size_t bytes = size_t(o.width) * 4;
    for (int i = 0; i < o.height; ++i) {
        uint8_t* d = dest.at(o.x, o.y + i);
        const uint8_t* s = source.at(o.source_x, o.source_y + i);
        if (source_opacity == kFullOpacity)
            ops.over_faded(d, s, dest_opacity, bytes);
        else
            ops.over_faded(d, s, dest_opacity, source_opacity, bytes);
    }
}

void cross_fade(const PixelOps& ops, const Surface& first, const Surface& second,
                const Surface& dest, int64_t x, int64_t y, int weight, RowJobs* jobs) {
    const Surface both = common_part(first, second);
    const Overlap o = overlap(x, y, both.width, both.height, dest);
    if (o.empty()) return;
    const size_t bytes = size_t(o.width) * 4;
    // Each row is computed independently, so run_rows may give ranges of them to the jobs; each
    // call writes only its own rows of dest.
    run_rows(jobs, 0, o.height, o.width, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            ops.cross_fade(dest.at(o.x, o.y + i), first.at(o.source_x, o.source_y + i),
                           second.at(o.source_x, o.source_y + i), weight, bytes);
    });
}

void rule_transition(const PixelOps& ops, const Surface& first, const Surface& second,
                     const Surface& rule, const Surface& dest, int64_t x, int64_t y, int progress,
                     int softness) {
    const Surface all = common_part(common_part(first, second), rule);
    const Overlap o = overlap(x, y, all.width, all.height, dest);
    if (o.empty()) return;
    const size_t bytes = size_t(o.width) * 4;
    // The two ends copy one picture whole, with no mask weights built.
    if (progress == 0 || progress == 255) {
        const Surface& whole = progress == 0 ? first : second;
        for (int i = 0; i < o.height; ++i)
            ops.copy(dest.at(o.x, o.y + i), whole.at(o.source_x, o.source_y + i), bytes);
        return;
    }
    MaskWeights weights;
    build_mask_weights(256 - progress, softness, kFullOpacity, weights);
    for (int i = 0; i < o.height; ++i) {
        uint8_t* d = dest.at(o.x, o.y + i);
        const uint8_t* s = first.at(o.source_x, o.source_y + i);
        const uint8_t* t = second.at(o.source_x, o.source_y + i);
        const uint8_t* m = rule.at(o.source_x, o.source_y + i);
        for (size_t k = 0; k < bytes; ++k) {
            // Every byte of a pixel takes the weight of the pixel's first byte, its blue byte.
            // Example: first 200, second 100, w 128: 100 − ((128 × −100) >> 8) = 150; w 256 gives
            // first exactly.
            const int w = weights[m[k / 4 * 4]];
            d[k] = w > 1 ? uint8_t(t[k] - ((w * (t[k] - s[k])) >> 8)) : t[k];
        }
    }
}

// Compares whole 32-bit pixels. With keep_equal, equal pixels stay as they are and differing ones
// become 0; without it, equal ones become 0 and differing ones take the source. An empty overlap
// has height 0, so nothing is touched.
void compare(const Surface& source, const Surface& dest, int64_t x, int64_t y, bool keep_equal) {
    const Overlap o = overlap(x, y, source.width, source.height, dest);
    for (int i = 0; i < o.height; ++i) {
        uint32_t* d = dest.row32(o.y + i) + o.x;
        const uint32_t* s = source.row32(o.source_y + i) + o.source_x;
        for (int k = 0; k < o.width; ++k)
            d[k] = (d[k] == s[k]) == keep_equal ? s[k] : 0;
    }
}

} // namespace qelmar::graphics
