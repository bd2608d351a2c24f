// Layer trees built by the input: layers and groups created, shared, moved, resized, masked,
// hidden and deleted in any order, with odd sizes and positions, and composed after any step.
// Nothing may crash, leak or touch a byte outside a picture (the vector row functions read the
// spare bytes of each buffer, no further).
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/composition.h"

namespace {

using namespace qelmar;
using namespace qelmar::graphics;

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    template <class T, size_t N> T pick(const T (&values)[N]) { return values[byte() % N]; }
    bool empty() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_, pos_ = 0;
};

constexpr int64_t kSizes[] = {-3, 0, 1, 2, 3, 7, 16, 33, 65, 8193, INT32_MAX};
constexpr int64_t kPositions[] = {INT64_MIN, -70, -3, -1, 0, 1, 5, 30, 63, 64, 100, INT64_MAX};

const PixelOps& pixel_ops() {
    static const PixelOps ops(choose_pixel_form(detect_cpu_features(), true, true));
    return ops;
}

std::string path_of(const ObjectNode& node) {
    std::string path = node.name;
    for (const ObjectNode* p = node.parent; p && p->parent; p = p->parent)
        path = p->name + "/" + path;
    return path;
}

void collect(ObjectNode& node, std::vector<ObjectNode*>& out) {
    for (auto& child : node.children) {
        out.push_back(child.get());
        collect(*child, out);
    }
}

// A picture of the given size (the record keeps the size even when the buffer is refused).
void give_picture(LayerRecord& layer, Input& in) {
    int64_t w = in.pick(kSizes), h = in.pick(kSizes);
    layer.width = int32_t(w);
    layer.height = int32_t(h);
    if (allocate_layer_buffer(layer.pixels, w, h) != BufferError::None) return;
    Surface p = layer.picture();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width * 4; ++x) p.row(y)[x] = uint8_t(x * 37 + y * 11 + in.byte());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Layers layers;
    layers.create_root(64, 48);
    std::string missing;
    BufferError error;
    ObjectNode* set = layers.create_blank_group("W0", 64, 48, 1, missing, error);
    std::vector<ObjectNode*> nodes{set};
    int created = 0;
    auto any = [&]() { return nodes[in.byte() % nodes.size()]; };
    auto compose = [&] {
        CompositionError failure;
        Composer(layers, pixel_ops(), nullptr).compose(*set, false, failure);
        layers.reset_change_state();
    };
    while (!in.empty()) {
        ObjectNode* node = any();
        LayerRecord& layer = *layer_of(*node);
        switch (in.byte() % 10) {
        case 0:
        case 1: { // a new leaf or group in a group
            ObjectNode* parent = node->group ? node : set;
            bool group = in.byte() & 1;
            ObjectNode& child = layers.tree.add_child(*parent, "n" + std::to_string(++created),
                                                      group, in.byte() % 4);
            give_picture(layers.attach_new_record(child), in);
            layers.mark_layer_changed(child);
            nodes.push_back(&child);
            break;
        }
        case 2: // a leaf that shares another layer's record
            if (node != set) {
                ObjectNode& child =
                    layers.tree.add_child(*set, "n" + std::to_string(++created), false, 1);
                layers.share_record(child, node->payload_as<LayerPayload>()->record);
                nodes.push_back(&child);
            }
            break;
        case 3:
            Layers::mark_area_changed(*node);
            layer.x = in.pick(kPositions);
            layer.y = in.pick(kPositions);
            Layers::mark_area_changed(*node);
            break;
        case 4:
            layer.opacity = int16_t(in.byte() % 3 == 0 ? 256 : in.byte());
            layer.visible = in.byte() % 3;
            layer.blend_mode = in.byte();
            layer.alpha = in.byte() & 1;
            layer.texture_mode = in.byte() % 8 == 0;
            Layers::mark_area_changed(*node);
            break;
        case 5: { // a mask: another layer, a name with a space, or none
            uint8_t kind = in.byte() % 4;
            layer.mask_name = kind == 0 ? "" : kind == 1 ? "a b/c" : ":" + path_of(*any());
            layer.mask_threshold = int16_t(in.byte() % 4 == 0 ? 256 : in.byte());
            layer.mask_softness = int16_t(in.byte() << 8 | in.byte());
            break;
        }
        case 6: // deleted with everything in it
            if (node != set) {
                layers.remove(*node, [](ObjectNode&) {});
                nodes.assign(1, set);
                collect(*set, nodes);
            }
            break;
        case 7:
            layer.pending_visible = in.byte() % 3;
            layer.pending_visible_set = true;
            layer.pending_opacity = int16_t(in.byte());
            layer.pending_opacity_set = in.byte() & 1;
            layers.apply_pending_attributes();
            break;
        case 8:
            give_picture(layer, in);
            Layers::mark_layer_changed(*node);
            break;
        case 9: compose(); break;
        }
    }
    compose();
    return 0;
}
