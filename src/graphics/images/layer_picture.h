// The picture part of a layer record, which image loading fills: the pixel buffer with its size,
// the alpha flag, and the frames of a GIF or a frame set loaded into it.
#pragma once

#include <memory>

#include "graphics/images/frame_set.h"
#include "graphics/images/gif.h"
#include "graphics/images/pixel_buffer.h"

namespace qelmar::images {

struct LayerPicture {
    PixelBuffer pixels;
    bool alpha = false; // the picture has meaningful per-pixel alpha
    std::unique_ptr<GifFrameList> gif_frames;
    std::unique_ptr<FrameSet> frame_set;
};

} // namespace qelmar::images
