#include "display/game_window.h"

#include <algorithm>

#include "graphics/layers.h"

namespace qelmar::display {

void GameWindows::forget_layer_set(const ObjectNode& node) {
    for (GameWindow& w : windows) {
        if (w.layer_set != &node) continue;
        if (graphics::LayerRecord* root = graphics::layer_of(node)) root->layer_set = false;
        w.layer_set = nullptr;
    }
}

TrackLimits track_limits(int logical_width, int logical_height, int desktop_width,
                         int desktop_height) {
    double ratio = logical_height > 0 ? double(logical_width) / logical_height : 1.0;
    double largest_width = desktop_width, largest_height = desktop_width / ratio;
    if (largest_height > desktop_height) {
        largest_width = ratio * desktop_height;
        largest_height = desktop_height;
    }
    double largest = std::min(largest_width, largest_height);
    int quarter = std::min(logical_width, logical_height) / 4;
    return {int(ratio * quarter), quarter, int(ratio * largest), int(largest)};
}

void show_layer_set(GameWindow& w, ObjectNode* node) {
    if (w.layer_set)
        if (graphics::LayerRecord* old = graphics::layer_of(*w.layer_set)) old->layer_set = false;
    w.layer_set = node;
    graphics::LayerRecord* root = node ? graphics::layer_of(*node) : nullptr;
    if (!root) return;
    root->layer_set = true;
    root->full_redraw = true;
    graphics::Layers::mark_layer_changed(*node);
}

} // namespace qelmar::display
