// What saving, loading and exporting need of the layers: a layer's picture by path, and a layer
// made again with a picture of a given size. The engine connects the layer tree to it; tests use
// a fake.
#pragma once

#include <string>
#include <string_view>

#include "common/surface.h"

namespace qelmar::persistence {

// A layer's picture. `pixels` views the layer's own buffer (rows top-down, blue, green, red,
// alpha); it is empty for a layer that has no buffer yet, whose picture counts as cleared.
struct PictureView {
    int width = 0, height = 0;
    bool alpha = false; // the picture carries meaningful alpha
    Surface pixels;
};

// How a layer operation ended: 0, or the report to make with `name` as its argument (for a
// missing layer the caller names the command, and the path: `name` when it holds the resolved
// path, else the path as given).
struct LayerResult {
    int error = 0;
    std::string name;
};

inline constexpr int kLayerMissing = 101250;

class LayerPictures {
  public:
    virtual ~LayerPictures() = default;

    // The picture of the layer that `path` names (resolved against the current layer folder, as
    // every layer command resolves it). Errors: kLayerMissing, or a report of the path resolver
    // (100242 with the working path).
    virtual LayerResult find(std::string_view path, PictureView& out) = 0;

    // Destroys the layer at `path` with its sub-layers and creates it again with the attributes
    // of a new layer, an all-zero picture of width × height and the given alpha flag; `out` then
    // views the new picture, which the caller fills. The area is marked changed. Errors (nothing
    // is changed then): 100230 naming a missing parent folder, 104030 naming the layer when its
    // buffer cannot be allocated.
    virtual LayerResult recreate(std::string_view path, int width, int height, bool alpha,
                                 PictureView& out) = 0;
};

} // namespace qelmar::persistence
