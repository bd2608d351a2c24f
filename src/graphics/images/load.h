// Loading an image file into a layer's picture: the lookup, the choice of decoder by the file's
// type code, the size limits, the buffer, and the normalisation of transparent pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "graphics/images/image_status.h"
#include "graphics/images/layer_picture.h"

namespace qelmar::resources {
class Files;
}

namespace qelmar::images {

struct ImageLoad {
    ImageStatus status;
    uint8_t type_code = 0;  // of the file found (a model file is for the model host, if any)
    std::string found_name; // with the extension that the probing lookup added
};

// LAYER's image file. An empty name, or a name that the probing lookup (kind image) does not
// find, makes the picture 1 x 1 and transparent; a pack that cannot be opened fails without a
// report; otherwise the file is read and decoded by its type code (decode_image). A failed read is
// reported by the lookup itself. The picture keeps whatever a failed decoder left.
ImageLoad load_image(resources::Files& files, std::string_view name, LayerPicture& picture);

// Decodes a whole file into the picture by its type code: 1 BMP, 2 PNG, 3 JPEG, 4 GIF, 8 the
// image container; 7 (PSD) fails with 100220; 9 (a model) becomes a 2 x 2 transparent picture,
// as without a model host; other codes fail with 100030. The size is checked (at most 8192 x
// 8192, else 100091) and the buffer allocated before the pixels are decoded straight into it;
// fully transparent pixels end up as 0x00808080.
ImageStatus decode_image(std::span<const uint8_t> file, uint8_t type_code, LayerPicture& picture);

// A transparent picture of width x height without alpha (the empty picture is 1 x 1).
ImageStatus make_blank_picture(LayerPicture& picture, int width, int height);

} // namespace qelmar::images
