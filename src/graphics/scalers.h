// The scalers that the presenter and the layer operations share: nearest neighbour on whole
// pixels, bilinear on a source rectangle given in 1/100 pixel, and whole-factor blocks. Both fill destination pixels
// whose source lies outside the picture with zero, and both can slice their rows over workers.
#pragma once

#include <array>
#include <cstdint>

#include "common/row_jobs.h"
#include "common/surface.h"

namespace qelmar::graphics {

// The sharpening of the bilinear weights: t[f] = clamp(trunc((f − 128) × 1.25 + 128), 0, 255).
using Sharpening = std::array<uint8_t, 256>;
Sharpening make_sharpening();

// Nearest-neighbour scaling of the sw × sh picture at (x0, y0) of `source` into the whole of
// `dest`; destination pixels whose source lies outside `source` become zero.
void scale_nearest(const Surface& source, int x0, int y0, int sw, int sh, const Surface& dest,
                   RowJobs* jobs);

// A source rectangle in 1/100 pixel: the centres of the first and the last pixel sampled.
struct FineRect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where destination pixel i of `count` samples a row (or column) running from `first` to `last`
// (1/100 pixel), in 1/256 pixel: first × 256 / 100 + i × 256 × (last − first) / (fine_size − 100),
// the divisor taken as 100 for a single pixel; `fine_size` is the destination's size in 1/100
// pixel. The first and the last destination pixel fall on `first` and `last` exactly.
int64_t bilinear_position(int64_t first, int64_t last, int64_t fine_size, int i);

// Bilinear scaling of `rect` of `source` into the whole of `dest`, whose size is given in 1/100
// pixel too (`fine_width` × `fine_height`, normally 100 × its pixels): positions step in 1/256
// pixel so that the first and the last destination pixel of a row sample the rectangle's edges
// exactly. Each channel is the vertical blend of two horizontal blends, the weights passed
// through `sharpening` (the vertical ones only with `sharpen_vertical`). A neighbour beyond the
// picture's last pixel counts with weight 0. `source` must be a layer buffer (with its spare row
// and bytes).
void scale_bilinear(const Surface& source, const FineRect& rect, int64_t fine_width,
                    int64_t fine_height, const Surface& dest, const Sharpening& sharpening,
                    bool sharpen_vertical, RowJobs* jobs);

// The whole of `source` into the whole of `dest`: the presenter's scaling.
void scale_bilinear(const Surface& source, const Surface& dest, const Sharpening& sharpening,
                    bool sharpen_vertical, RowJobs* jobs);

// Each pixel of `source` as a k × k block of `dest` (k ≥ 1; `dest` is k times the size of
// `source`): pixel-perfect scaling.
void scale_whole(const Surface& source, int k, const Surface& dest, RowJobs* jobs);

} // namespace qelmar::graphics
