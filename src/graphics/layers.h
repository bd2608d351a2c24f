// Layers: named 32-bit pictures in an object tree. A group layer holds child layers and its own
// picture is the composition of its children; a layer set is the group a game window shows.
// Layer records may be shared by several nodes. Commands change layers and mark what changed;
// once a frame the pending attributes are applied, the changed areas of every shown layer set are
// recomposed (composition.h), presented, and the change state is reset.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/object_tree.h"
#include "graphics/layer_buffer.h"

namespace qelmar::graphics {

inline constexpr int kFullLayerOpacity = 256;
inline constexpr size_t kLayerNameField = 260; // the longest stored layer name, in bytes

// A rectangle of pixels, its edges inclusive.
struct PixelRect {
    int64_t left = 0, top = 0, right = -1, bottom = -1;

    bool empty() const { return right < left || bottom < top; }
    void include(const PixelRect& r);
    bool operator==(const PixelRect&) const = default;
};

// The display rectangle of a layer that has not changed since the last frame.
inline constexpr PixelRect kNothingToDisplay{999999999, 999999999, -999999999, -999999999};

struct LayerRecord {
    // ---- Change tracking, reset after every presented frame ----
    bool layer_set = false;   // shown by a game window
    bool text_target = false; // receives the message text
    int32_t merge_count = 0;  // areas merged into the pending region since the last frame
    PixelRect display = kNothingToDisplay; // changed since the last frame: to be presented
    PixelRect pending;                     // to be recomposed, in this layer's own pixels
    bool region_valid = false;             // `pending` holds a region
    bool full_redraw = false;              // present the whole picture
    bool redraw = false; // recompose this group; also: the picture changed since presented
    bool drawn = false;  // drawn into its parent

    // ---- Attributes ----
    std::string mask_name; // path of the mask layer, resolved when composing; empty: none
    int64_t user1 = 0, user2 = 0;
    int64_t x = 0, y = 0; // position of the top-left pixel in the parent's pixels
    int32_t width = 1, height = 1;
    int16_t opacity = kFullLayerOpacity;
    int16_t mask_threshold = kFullLayerOpacity;
    int16_t mask_softness = 0; // 256: a hard edge
    bool alpha = false;        // the picture has meaningful alpha; otherwise treat it as opaque
    uint8_t blend_mode = 0;    // stored as given; composition uses 0 to 18
    uint8_t visible = 1;
    uint8_t pending_visible = 0;
    bool pending_visible_set = false;
    int16_t pending_opacity = 0;
    bool pending_opacity_set = false;
    LayerBuffer pixels;

    // ---- Carried for drawing with textures and animated models ----
    uint8_t texture_mode = 0;       // 0: drawn by composition; 1 and 2: drawn as textures
    int64_t fine_x = 0, fine_y = 0; // position in 1/100 pixel: 100 × x and 100 × y
    int64_t scale_x = 10000, scale_y = 10000;
    int64_t origin_x = 0, origin_y = 0;
    std::array<int64_t, 3> texture_values{};
    std::array<float, 3> rotation{}; // 1/100 degree
    int32_t model_quality = 128;
    int32_t tint = 0x808080;
    uint8_t texture_option = 0;
    std::string texture_layer_name;
    int16_t texture_weight = 0;
    uint8_t keep_size = 0;

    // The nodes that show this record: one, or more when it is shared.
    std::vector<ObjectNode*> nodes;

    // The picture; empty without a buffer of the layer's size.
    Surface picture() const {
        if (!pixels || pixels.width() != width || pixels.height() != height) return {};
        return pixels.picture();
    }
    // The layer's place in its parent's pixels.
    PixelRect rect() const;
};

// What a node of the layer tree carries: its record, shared with the other nodes that use it.
// The record goes with the last of them.
struct LayerPayload : ObjectPayload {
    LayerPayload(ObjectNode& node, std::shared_ptr<LayerRecord> shared);
    ~LayerPayload() override;
    ObjectNode& node;
    std::shared_ptr<LayerRecord> record;
};

// The record of a layer node, or nullptr.
LayerRecord* layer_of(const ObjectNode& node);

// Gives the layer the empty picture that an image file name without a file gives: 1 × 1, no
// alpha, the pixel 0x00808080.
BufferError make_empty_picture(LayerRecord& layer);

class Layers {
  public:
    ObjectTree tree;
    std::string folder = "W0"; // the current layer folder (system string variable 128)
    // Set whenever an attribute changes (the texture composition redraws everything then).
    bool attributes_changed = false;

    // The root's record, at (0, 0) with window 0's client size.
    void create_root(int width, int height);

    // Attaches a new record with the defaults to `node`.
    LayerRecord& attach_new_record(ObjectNode& node);
    // Attaches `record`, which another node already uses, to `node` too.
    void share_record(ObjectNode& node, const std::shared_ptr<LayerRecord>& record);
    // The node a resolved path names (kind: leaf, group or either), or nullptr.
    ObjectNode* find(std::string_view path, NodeKind kind) const { return tree.find(path, kind); }

    // Creates the group `path` with a blank width × height picture, marked changed as a whole.
    // Returns nullptr when the parent folder is missing (named in `missing`). On an allocation
    // error the group exists without a picture and `error` says why.
    ObjectNode* create_blank_group(std::string_view path, int64_t width, int64_t height,
                                   int64_t order, std::string& missing, BufferError& error);

    // The layer's area changed (it moved, appeared, changed its opacity...): the area is
    // recomposed in every ancestor, wherever a node shows the layer's record.
    static void mark_area_changed(ObjectNode& node);
    // The layer's own picture changed: it is recomposed as a whole, and so is its area in every
    // ancestor.
    static void mark_layer_changed(ObjectNode& node);

    // Applies the deferred visibility and opacity changes in the subtree of `parent`.
    void apply_pending_attributes(ObjectNode& parent);
    void apply_pending_attributes() { apply_pending_attributes(tree.root()); }
    // After a presented frame: nothing is changed any more.
    void reset_change_state();

    // Takes a node (a group with every descendant) out of the tree; a record goes with its last
    // node. `forget` is called for every node that goes, before it goes, deepest first.
    template <class Forget> void remove(ObjectNode& node, Forget&& forget) {
        visit_depth_first(node, forget);
        tree.unlink(node);
    }

  private:
    template <class F> static void visit_depth_first(ObjectNode& node, F& f) {
        for (auto& child : node.children) visit_depth_first(*child, f);
        f(node);
    }
};

} // namespace qelmar::graphics
