/*
 * Keeps the game window records in step with the layer tree and derives window geometry from
 * pictures. show_layer_set clears the layer-set flag on the record a window showed before, then
 * sets it, with a full redraw, on the new group layer; forget_layer_set clears both the flag and
 * the pointer when that layer goes. track_limits gives window 0's drag limits from the picture's
 * aspect ratio and the desktop. shape_of turns a picture's non-black pixel runs into shape
 * rectangles, which set_window_shape hands to the platform window.
 */
#include "display/game_window.h"

#include <algorithm>

#include "graphics/layers.h"

namespace qelmar::display {

void GameWindows::forget_layer_set(const ObjectNode& node) {
    for (GameWindow& w : windows) {
        // Every window showing the node is cleared, not only the first; the record's flag is
        // cleared before the pointer is dropped.
        if (w.layer_set != &node) continue;
        if (graphics::LayerRecord* root = graphics::layer_of(node)) root->layer_set = false;
        w.layer_set = nullptr;
    }
}

TrackLimits track_limits(int logical_width, int logical_height, int desktop_width,
                         int desktop_height) {
    // A logical height of 0 falls back to a ratio of 1.
    double ratio = logical_height > 0 ? double(logical_width) / logical_height : 1.0;
    // Example: logical 640×480 on a 1920×1080 desktop gives a ratio of 1.333 and a first guess of
    // 1920×1440. That is taller than the desktop, so it becomes 1440×1080.
    double largest_width = desktop_width, largest_height = desktop_width / ratio;
    if (largest_height > desktop_height) {
        largest_width = ratio * desktop_height;
        largest_height = desktop_height;
    }
    double largest = std::min(largest_width, largest_height);
    int quarter = std::min(logical_width, logical_height) / 4;
    // Continuing the example: largest is 1080 and quarter is 480 / 4 = 120, so the limits are
    // 160×120 up to 1440×1080.
    return {int(ratio * quarter), quarter, int(ratio * largest), int(largest)};
}

std::optional<std::vector<platform::Rect>> shape_of(const Surface& picture) {
    std::vector<platform::Rect> rects;
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row32(y);
        for (int x = 0; x < picture.width;) {
            // Only the low three bytes are tested, so a pixel whose low three bytes are zero stays
            // outside the shape whatever its top byte holds.
            if ((row[x] & 0xFFFFFF) == 0) {
                ++x;
                continue;
            }
            int start = x;
            while (x < picture.width && (row[x] & 0xFFFFFF) != 0) ++x;
            // The count is checked before each push, so at most 1999 rectangles are returned; a
            // 2000th run gives nothing.
            if (rects.size() == kMaxShapeRectangles) return std::nullopt;
            rects.push_back({start, y, x - start, 1});
        }
    }
    return rects;
}

int set_window_shape(GameWindow& w, const Surface& picture) {
    // -1 without a platform window or with an empty picture, and also when the shape has too many
    // runs or the platform refuses it.
    if (!w.window || picture.empty()) return -1;
    auto rects = shape_of(picture);
    if (!rects) return -1;
    return w.window->set_shape(picture.width, picture.height, *rects) ? 0 : -1;
}

void show_layer_set(GameWindow& w, ObjectNode* node) {
    // The previous layer's flag is cleared first, so re-showing the same node clears its flag and
    // then sets it again.
    if (w.layer_set)
        if (graphics::LayerRecord* old = graphics::layer_of(*w.layer_set)) old->layer_set = false;
    w.layer_set = node;
    graphics::LayerRecord* root = node ? graphics::layer_of(*node) : nullptr;
    // With no node, or a node without a layer record, the pointer is still stored but no flag or
    // redraw is set.
    if (!root) return;
    root->layer_set = true;
    root->full_redraw = true;
    graphics::Layers::mark_layer_changed(*node);
}

} // namespace qelmar::display
