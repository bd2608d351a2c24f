// Composition: brings the picture of a group layer up to date in its pending region by drawing
// its children into it, bottom to top, each through the blend function of its blend mode, alpha,
// mask and opacity. Only the pending region is touched, and drawing starts at the top-most opaque
// child that covers the whole region.
#pragma once

#include "common/format.h"
#include "common/row_jobs.h"
#include "graphics/layers.h"
#include "graphics/pixel_ops.h"

namespace qelmar::graphics {

// Why a composition stopped: the report to make.
struct CompositionError {
    int code = 0;
    FormatArgs args;
};

// The weight of every mask byte for a child with the given mask threshold (0 to 256), mask
// softness (256: a hard edge) and opacity.
void build_mask_weights(int threshold, int softness, int opacity, MaskWeights& weights);

class Composer {
  public:
    // `jobs` may be null: every row is then drawn on the calling thread.
    Composer(const Layers& layers, const PixelOps& ops, RowJobs* jobs)
        : layers_(layers), ops_(ops), jobs_(jobs) {}

    // Composes the group `node`: a layer set of a window, or (`nested`) a group inside one, which
    // its parent then draws as an opaque picture. Returns 0, or -1 with `error` set (a mask name
    // that does not resolve, a mask of the wrong size).
    int compose(ObjectNode& node, bool nested, CompositionError& error);

    // Rows of fewer pixels than this are drawn on the calling thread (0: every job goes to the
    // workers).
    void set_small_job_pixels(int64_t pixels) { small_job_pixels_ = pixels; }

  private:
    void draw(const LayerRecord& child, const LayerRecord* mask, const Surface& target,
              const PixelRect& area);

    const Layers& layers_;
    const PixelOps& ops_;
    RowJobs* jobs_;
    int64_t small_job_pixels_ = kSmallRowJobPixels;
};

} // namespace qelmar::graphics
