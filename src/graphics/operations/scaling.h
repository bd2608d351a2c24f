// The scalers of the layer operations beside the presenter's two (graphics/scalers.h): bicubic
// convolution, bilinear with 2 × 2 supersampling, and Lanczos resampling. Each fills the whole of
// `dest`; destination pixels whose source lies outside the picture are zero.
#pragma once

#include "common/row_jobs.h"
#include "common/surface.h"
#include "graphics/scalers.h"

namespace qelmar::graphics {

// Bicubic convolution with the kernel 1 − 2x² + |x|³ (|x| ≤ 1), 4 − 8|x| + 5x² − |x|³ (1 < |x| ≤ 2),
// tabulated in 1/256 steps and scaled by 256, on the positions of the bilinear scaler. The taps
// beyond the picture's edges repeat its edge pixels.
void scale_bicubic(const Surface& source, const FineRect& rect, int64_t fine_width,
                   int64_t fine_height, const Surface& dest, RowJobs* jobs);

// Bilinear on 8-bit weights at two sub-columns and two sub-rows per destination pixel (the
// horizontal weights sharpened), the sub-rows averaged first, then the sub-columns.
void scale_supersampled(const Surface& source, const FineRect& rect, const Surface& dest,
                        const Sharpening& sharpening, RowJobs* jobs);

// Separable Lanczos (two lobes) from the whole of `source`: horizontally into a picture of the
// destination's width, then vertically. Each channel, alpha included, is Σ w × p / Σ w (a zero
// sum takes the nearest source pixel). False, with nothing drawn, when the picture between the
// passes would be larger than any layer buffer may be.
bool scale_lanczos(const Surface& source, const Surface& dest);

} // namespace qelmar::graphics
