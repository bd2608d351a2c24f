// Pictures drawn onto others: pastes with alpha, the cross-fade, the rule transition and the two
// comparisons. Each lays its source pictures with their top-left pixel at (x, y) of the
// destination and touches only the part that lies inside every picture involved.
#pragma once

#include <cstdint>

#include "common/row_jobs.h"
#include "common/surface.h"
#include "graphics/pixel_ops.h"

namespace qelmar::graphics {

// Where a width × height picture laid at (x, y) of a picture meets it: `width` × `height` pixels
// from (source_x, source_y) of the laid picture onto (x, y) of the other.
struct Overlap {
    int x = 0, y = 0, source_x = 0, source_y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};
Overlap overlap(int64_t x, int64_t y, int width, int height, const Surface& dest);

// `source` over `dest` (which has alpha) with the source opacity (0 draws nothing, 256 full).
void paste(const PixelOps& ops, const Surface& source, const Surface& dest, int64_t x, int64_t y,
           int source_opacity);
// The same after scaling the destination's alpha by its own opacity.
void paste_faded(const PixelOps& ops, const Surface& source, const Surface& dest, int64_t x,
                 int64_t y, int source_opacity, int dest_opacity);

// dest = first + ⌊(second − first) × weight / 256⌋ on every byte, weight 0 to 256.
void cross_fade(const PixelOps& ops, const Surface& first, const Surface& second,
                const Surface& dest, int64_t x, int64_t y, int weight, RowJobs* jobs);

// From `first` to `second` through the blue bytes of `rule`: progress 0 is `first`, 255 is
// `second`; between, each mask byte's weight w (the mask weights of threshold 256 − progress and
// `softness`) makes a pixel second − ⌊w × (second − first) / 256⌋ where w > 1, else `second`.
void rule_transition(const PixelOps& ops, const Surface& first, const Surface& second,
                     const Surface& rule, const Surface& dest, int64_t x, int64_t y, int progress,
                     int softness);

// `source` laid onto `dest`: where their pixels are equal (all four bytes) `dest` keeps the source
// pixel with `keep_equal` and becomes 0 without; where they differ the other way round.
void compare(const Surface& source, const Surface& dest, int64_t x, int64_t y, bool keep_equal);

} // namespace qelmar::graphics
