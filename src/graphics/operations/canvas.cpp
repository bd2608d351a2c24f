/*
 * Whole-layer operations. They find the alpha-bearing bounds of a picture and the rectangle a trim
 * keeps. They place a picture on a grey transparent canvas, copy attributes between records, and
 * swap two nodes' order, names and positions. Each works on the surfaces, records or nodes passed
 * in, and none of them marks a change.
 */
#include "graphics/operations/canvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/operations/transitions.h"

namespace qelmar::graphics {

PixelRect opaque_bounds(const Surface& picture) {
    // Starts inverted so the first pixel with alpha sets every edge; when none has alpha, right
    // stays −1 and the default empty rectangle is returned. Alpha only at (1, 2) and (3, 0) gives
    // {1, 0, 3, 2}.
    PixelRect r{picture.width, picture.height, -1, -1};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)[3] == 0) continue;
            r.left = std::min<int64_t>(r.left, x);
            r.top = std::min<int64_t>(r.top, y);
            r.right = std::max<int64_t>(r.right, x);
            r.bottom = std::max<int64_t>(r.bottom, y);
        }
    return r.right < 0 ? PixelRect{} : r;
}

PixelRect trim_rect(const PixelRect& bounds, int sides, int width, int height) {
    // Sides 10 (left and top) with bounds {2, 3, 5, 6} on a 10 × 8 picture give {2, 3, 9, 7}.
    return {sides & kTrimLeft ? bounds.left : 0, sides & kTrimTop ? bounds.top : 0,
            sides & kTrimRight ? bounds.right : width - 1,
            sides & kTrimBottom ? bounds.bottom : height - 1};
}

void extend_canvas(const Surface& source, const Surface& dest, int64_t x, int64_t y) {
    // The background goes down first, so whatever the clipped copy leaves uncovered stays grey and
    // transparent.
    for (int row = 0; row < dest.height; ++row) std::fill_n(dest.row32(row), dest.width, 0x00808080u);
    const Overlap o = overlap(x, y, source.width, source.height, dest);
    for (int i = 0; i < o.height; ++i)
        std::memcpy(dest.at(o.x, o.y + i), source.at(o.source_x, o.source_y + i),
                    size_t(o.width) * 4);
}

void copy_layer_attributes(const LayerRecord& from, LayerRecord& to) {
    // Size, picture, texture_mode, model_quality, keep_size and the change-tracking fields are not
    // taken over.
    to.visible = from.visible;
    to.opacity = from.opacity;
    to.user1 = from.user1;
    to.user2 = from.user2;
    to.x = from.x;
    to.y = from.y;
    to.mask_threshold = from.mask_threshold;
    to.mask_softness = from.mask_softness;
    to.blend_mode = from.blend_mode;
    to.alpha = from.alpha;
    to.mask_name = from.mask_name;
    to.texture_layer_name = from.texture_layer_name;
    to.fine_x = from.fine_x;
    to.fine_y = from.fine_y;
    to.scale_x = from.scale_x;
    to.scale_y = from.scale_y;
    to.origin_x = from.origin_x;
    to.origin_y = from.origin_y;
    to.texture_values = from.texture_values;
    to.rotation = from.rotation;
    to.tint = from.tint;
    to.texture_option = from.texture_option;
    to.texture_weight = from.texture_weight;
}

void swap_layers(ObjectTree& tree, ObjectNode& a, ObjectNode& b, bool display_attributes) {
    // Both orders are read before either reorder, so b receives a's original order.
    const int64_t order_a = a.order, order_b = b.order;
    tree.reorder(a, order_b);
    tree.reorder(b, order_a);
    std::swap(a.name, b.name);
    // Each node keeps its own kind: the keys follow the names.
    a.key = object_name_key(a.name, a.group);
    b.key = object_name_key(b.name, b.group);
    LayerRecord* ra = layer_of(a);
    LayerRecord* rb = layer_of(b);
    // When either node has no record, only order, names and keys are swapped.
    if (!ra || !rb) return;
    std::swap(ra->x, rb->x);
    std::swap(ra->y, rb->y);
    std::swap(ra->fine_x, rb->fine_x);
    std::swap(ra->fine_y, rb->fine_y);
    if (!display_attributes) return;
    std::swap(ra->visible, rb->visible);
    std::swap(ra->opacity, rb->opacity);
    std::swap(ra->mask_threshold, rb->mask_threshold);
    std::swap(ra->mask_softness, rb->mask_softness);
    std::swap(ra->blend_mode, rb->blend_mode);
}

} // namespace qelmar::graphics
