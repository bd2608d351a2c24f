// Operations on whole layers: trimming to the opaque area, extending or cropping the canvas,
// copying a layer's attributes, and swapping two layers.
#pragma once

#include "common/surface.h"
#include "graphics/layers.h"

namespace qelmar::graphics {

// The smallest rectangle that holds every pixel whose alpha is not 0; empty when none has.
PixelRect opaque_bounds(const Surface& picture);

// The sides a trim cuts, as the bits of its value.
enum TrimSide { kTrimRight = 1, kTrimLeft = 2, kTrimBottom = 4, kTrimTop = 8 };
// The part of a width × height picture a trim keeps: the chosen sides moved in to `bounds`, the
// others at the picture's edges.
PixelRect trim_rect(const PixelRect& bounds, int sides, int width, int height);

// The grey transparent background (0x00808080) of an extended canvas, with `source` on it at
// (x, y), clipped.
void extend_canvas(const Surface& source, const Surface& dest, int64_t x, int64_t y);

// What a layer copy takes over besides the picture: visibility, opacity, user values, position
// (with the fine one), mask threshold, softness and name, blend mode, alpha flag, and the
// texture and model attributes.
void copy_layer_attributes(const LayerRecord& from, LayerRecord& to);

// Two layers trade places: their order numbers (each re-inserted among its siblings), names and
// positions (fine positions included, which keeps them 100 × the position); with
// `display_attributes` also visibility, opacity, mask threshold, mask softness and blend mode.
// Each keeps its picture.
void swap_layers(ObjectTree& tree, ObjectNode& a, ObjectNode& b, bool display_attributes);

} // namespace qelmar::graphics
