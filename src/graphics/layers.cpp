/*
 * Tracks which parts of the layer tree need recomposing, and attaches layer records to tree nodes.
 * Constructing and destroying a payload keeps each record's list of showing nodes in step with the
 * tree. Marking a change grows a layer's pending rectangle. It then walks up from every node that
 * shows the record, clipping the area to each ancestor and moving it by that ancestor's position.
 * Once a frame, pending visibility and opacity are committed, which marks the areas whose values
 * actually differ; after presenting, reset_change_state clears the tracking.
 */
#include "graphics/layers.h"

#include <algorithm>

#include "common/numbers.h"

namespace qelmar::graphics {
namespace {

// Cuts r to 0 … width − 1 and 0 … height − 1; a rectangle wholly outside comes back empty (right <
// left or bottom < top).
PixelRect clipped(PixelRect r, int64_t width, int64_t height) {
    r.left = std::max<int64_t>(r.left, 0);
    r.top = std::max<int64_t>(r.top, 0);
    r.right = std::min<int64_t>(r.right, width - 1);
    r.bottom = std::min<int64_t>(r.bottom, height - 1);
    return r;
}

// The first area after a reset replaces whatever `pending` still holds from an earlier frame;
// later areas widen it to the common bounding box. Replacing matters because include does not skip
// an empty rectangle: widening the default {0, 0, −1, −1} by {5, 5, 6, 6} would give {0, 0, 6, 6}.
void add_to_pending_region(LayerRecord& layer, const PixelRect& area) {
    layer.redraw = true;
    if (layer.merge_count != 0 && layer.region_valid) {
        layer.pending.include(area);
    } else {
        layer.pending = area;
        layer.region_valid = true;
        ++layer.merge_count;
    }
}

// Marks the area of one node in each of its ancestors. Each ancestor gets the part of the area
// that shows in its own picture, so a small change deep in the tree stays small.
void mark_area_of_node(const ObjectNode& node) {
    const LayerRecord* layer = layer_of(node);
    if (!layer) return;
    PixelRect area = layer->rect();
    for (ObjectNode* parent = node.parent; parent; parent = parent->parent) {
        LayerRecord* p = layer_of(*parent);
        if (!p) return;
        // Nothing of the area lies in the parent's picture: the parent does not change.
        if (area.left >= p->width || area.top >= p->height || area.right < 0 || area.bottom < 0)
            return;
        add_to_pending_region(*p, area);
        // Worked case: a 10 × 10 child at (5, 5) gives {5, 5, 14, 14}. In an 8 × 8 parent at (100,
        // 0) this is clipped to {5, 5, 7, 7}, then moved to {105, 5, 107, 7} for the next
        // ancestor.
        area = clipped(area, p->width, p->height);
        area = {wrap_add(area.left, p->x), wrap_add(area.top, p->y), wrap_add(area.right, p->x),
                wrap_add(area.bottom, p->y)};
    }
}

// Recurses into every group, whether or not the group has a record. The pending flags are cleared
// even when the value is unchanged, and only a real difference sets attributes_changed and marks
// the area, so re-setting a current value costs no redraw.
void apply_pending(Layers& layers, ObjectNode& parent) {
    for (auto& child : parent.children) {
        LayerRecord* layer = layer_of(*child);
        if (layer) {
            bool changed = false;
            if (layer->pending_visible_set) {
                layer->pending_visible_set = false;
                changed |= layer->visible != layer->pending_visible;
                layer->visible = layer->pending_visible;
            }
            if (layer->pending_opacity_set) {
                layer->pending_opacity_set = false;
                changed |= layer->opacity != layer->pending_opacity;
                layer->opacity = layer->pending_opacity;
            }
            if (changed) {
                layers.attributes_changed = true;
                Layers::mark_area_changed(*child);
            }
        }
        if (child->group) apply_pending(layers, *child);
    }
}

// `pending` itself is left as it is; with region_valid false, the next add_to_pending_region
// replaces it.
void reset_changes(ObjectNode& node) {
    if (LayerRecord* layer = layer_of(node)) {
        layer->merge_count = 0;
        layer->redraw = false;
        layer->region_valid = false;
        layer->display = kNothingToDisplay;
    }
    for (auto& child : node.children) reset_changes(*child);
}

} // namespace

void PixelRect::include(const PixelRect& r) {
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
}

// Edges are inclusive: a layer 10 wide at x = 3 spans columns 3 … 12.
PixelRect LayerRecord::rect() const {
    return {x, y, wrap_add(x, int64_t(width) - 1), wrap_add(y, int64_t(height) - 1)};
}

// Adds the node to the record's list of showing nodes; the destructor takes out the first matching
// entry, so the list follows the live payloads.
LayerPayload::LayerPayload(ObjectNode& n, std::shared_ptr<LayerRecord> shared)
    : node(n), record(std::move(shared)) {
    record->nodes.push_back(&node);
}

LayerPayload::~LayerPayload() {
    auto& nodes = record->nodes;
    nodes.erase(std::find(nodes.begin(), nodes.end(), &node));
}

LayerRecord* layer_of(const ObjectNode& node) {
    auto* payload = node.payload_as<LayerPayload>();
    return payload ? payload->record.get() : nullptr;
}

// alpha is cleared first, but width and height change only once the allocation succeeds.
BufferError make_empty_picture(LayerRecord& layer) {
    layer.alpha = false;
    BufferError error = allocate_layer_buffer(layer.pixels, 1, 1);
    if (error != BufferError::None) return error;
    layer.width = layer.height = 1;
    const uint8_t grey[4] = {0x80, 0x80, 0x80, 0x00};
    std::copy(grey, grey + 4, layer.pixels.data());
    return BufferError::None;
}

void Layers::create_root(int width, int height) {
    LayerRecord& root = attach_new_record(tree.root());
    root.width = width;
    root.height = height;
}

LayerRecord& Layers::attach_new_record(ObjectNode& node) {
    share_record(node, std::make_shared<LayerRecord>());
    return *layer_of(node);
}

void Layers::share_record(ObjectNode& node, const std::shared_ptr<LayerRecord>& record) {
    // The old payload goes first. Its destructor removes the node from its previous record's list
    // before the new payload adds it to `record`.
    node.payload.reset();
    node.payload = std::make_unique<LayerPayload>(node, record);
}

ObjectNode* Layers::create_blank_group(std::string_view path, int64_t width, int64_t height,
                                       int64_t order, std::string& missing, BufferError& error) {
    ObjectNode* node = tree.create(path, true, order, &missing);
    if (!node) return nullptr;
    LayerRecord& layer = attach_new_record(*node);
    error = allocate_layer_buffer(layer.pixels, width, height);
    // On allocation failure the node keeps a default 1 × 1 record without a matching buffer and is
    // not marked changed.
    if (error != BufferError::None) return node;
    layer.width = int32_t(width);
    layer.height = int32_t(height);
    mark_layer_changed(*node);
    return node;
}

void Layers::mark_area_changed(ObjectNode& node) {
    const LayerRecord* layer = layer_of(node);
    if (!layer) return;
    // Every node showing the record is marked, so a shared record is recomposed wherever it
    // appears.
    for (const ObjectNode* shown : layer->nodes) mark_area_of_node(*shown);
}

void Layers::mark_layer_changed(ObjectNode& node) {
    LayerRecord* layer = layer_of(node);
    if (!layer) return;
    add_to_pending_region(*layer, {0, 0, int64_t(layer->width) - 1, int64_t(layer->height) - 1});
    mark_area_changed(node);
}

void Layers::apply_pending_attributes(ObjectNode& parent) {
    apply_pending(*this, parent);
}

void Layers::reset_change_state() {
    reset_changes(tree.root());
}

} // namespace qelmar::graphics
