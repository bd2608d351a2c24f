/*
 * Adapts the engine's layer tree to the LayerPictures interface. find_node resolves a path against
 * the current layer folder and returns the node that carries a layer record. find exposes that
 * layer's picture, and recreate removes the layer and creates a new one under the same path with
 * the same group flag and order, then allocates a fresh pixel buffer. Every failure comes back as
 * a LayerResult with a report number and a path.
 */
#include "persistence/commands/engine_layers.h"

#include "graphics/layers.h"

namespace qelmar::persistence {
namespace {

using graphics::LayerRecord;

class EngineLayers final : public LayerPictures {
  public:
    explicit EngineLayers(Engine& e) : e_(e) {}

    // out is set only when the layer is found.
    LayerResult find(std::string_view path, PictureView& out) override {
        ObjectNode* node = nullptr;
        LayerResult found = find_node(path, node);
        if (found.error) return found;
        const LayerRecord& layer = *graphics::layer_of(*node);
        out = {layer.width, layer.height, layer.alpha, layer.picture()};
        return {};
    }

    LayerResult recreate(std::string_view path, int width, int height, bool alpha,
                         PictureView& out) override {
        ObjectNode* old = nullptr;
        LayerResult found = find_node(path, old);
        if (found.error) return found;
        // The new layer keeps the place of the old one among its siblings.
        std::string resolved = found.name;
        bool group = old->group;
        int64_t order = old->order;
        graphics::Layers& layers = e_.layers;
        // The old area is marked before removal, while its node still exists.
        graphics::Layers::mark_area_changed(*old);
        // The callback lets the windows forget each node as it is removed.
        layers.remove(*old, [&](ObjectNode& gone) { e_.windows.forget_layer_set(gone); });

        std::string missing;
        ObjectNode* node = layers.tree.create(resolved, group, order, &missing);
        // Failure reports 100230 with the part of the path that create found missing.
        if (!node) return {100230, missing};
        LayerRecord& layer = layers.attach_new_record(*node);
        // An allocation failure reports 104030 with the resolved path.
        if (graphics::allocate_layer_buffer(layer.pixels, width, height) !=
            graphics::BufferError::None)
            return {104030, resolved};
        layer.width = width;
        layer.height = height;
        layer.alpha = alpha;
        layers.attributes_changed = true;
        graphics::Layers::mark_area_changed(*node);
        out = {width, height, alpha, layer.picture()};
        return {};
    }

  private:
    // The node of a layer by path; on success `name` holds the resolved path.
    LayerResult find_node(std::string_view path, ObjectNode*& node) const {
        ResolvedPath r = resolve_object_path(path, e_.layers.folder, false);
        // A path with a space error reports 100242.
        if (r.space_error) return {100242, r.path};
        // The resolved path's group flag decides whether a group or a leaf is looked up.
        node = e_.layers.find(r.path, r.group ? NodeKind::Group : NodeKind::Leaf);
        // A node without a layer record counts as missing, like a node that does not exist.
        if (!node || !graphics::layer_of(*node)) return {kLayerMissing, r.path};
        return {0, r.path};
    }

    Engine& e_;
};

} // namespace

std::unique_ptr<LayerPictures> connect_layers(Engine& e) {
    return std::make_unique<EngineLayers>(e);
}

} // namespace qelmar::persistence
