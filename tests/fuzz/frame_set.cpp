// Fuzz target: a frame-set file opened, and its first frames shown in a layer's picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/images/frame_set.h"
#include "graphics/images/layer_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qelmar::images;
    LayerPicture picture;
    picture.frame_set = FrameSet::open({data, data + size});
    if (!picture.frame_set) return 0;
    FrameSetDecoder decoder;
    uint32_t frames = std::min<uint32_t>(picture.frame_set->header().frame_count, 4);
    for (uint32_t i = 0; i < frames; ++i) decoder.show(picture, i);
    return 0;
}
