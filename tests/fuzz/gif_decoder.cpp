// Fuzz target: GIF pictures and their frame lists decoded into a layer's picture.
#include <cstddef>
#include <cstdint>

#include "graphics/images/load.h"
#include "resources/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qelmar::images::LayerPicture picture;
    qelmar::images::decode_image({data, size}, qelmar::resources::kTypeGif, picture);
    return 0;
}
