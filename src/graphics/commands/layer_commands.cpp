/*
 * Runs the LAYER, LAYERDEL and LAYERGET commands and binds the LAYERFOLDER system variable. Each
 * command fetches its parameters and resolves the layer name from parameters 0 and 1 against the
 * current layer folder. It then looks the node up in the layer tree. LAYER creates a missing leaf
 * or blank group. It then applies each given parameter to the layer record, combining the
 * parameter's assignment operator with the current value. Visibility and opacity go into pending
 * fields. Any change sets attributes_changed and marks the layer's area. LAYERGET stores one
 * attribute, chosen by the first selector in a fixed priority order, in the result element that
 * parameter 30 names.
 */
#include "graphics/commands/layer_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/numbers.h"
#include "common/sjis.h"
#include "engine/engine.h"
#include "graphics/composition.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::graphics {
namespace {

using format::Command;
using script::ParameterArea;

// An assigned LAYERFOLDER text keeps at most this many bytes.
constexpr size_t kLayerFolderField = 255;

// A layer name from the name and number parameters, resolved against the current layer folder.
struct LayerName {
    // The resolved path, already joined with the current layer folder.
    std::string path;
    // Group only when the path names a group and no number parameter forced a leaf.
    NodeKind kind = NodeKind::Leaf;
};

// A name "bg" with number parameter 3 becomes "bg.3"; without the number the name is unchanged.
std::string numbered(std::string name, const ParameterArea& p, int number_slot) {
    if (p.given(number_slot)) name += "." + std::to_string(p.number(number_slot));
    return name;
}

// Resolves a name (space-intolerant); nullopt after report 100242. A numbered name is a leaf.
std::optional<LayerName> resolve(Engine& e, const std::string& name, bool force_leaf) {
    ResolvedPath r = resolve_object_path(name, e.layers.folder, false);
    // A name with a space is refused, and the command ends after report 100242.
    if (r.space_error) {
        script::report_here(e.script, 100242, {r.path});
        return std::nullopt;
    }
    return LayerName{r.path, r.group && !force_leaf ? NodeKind::Group : NodeKind::Leaf};
}

// The layer that parameters 0 and 1 name.
std::optional<LayerName> named_layer(Engine& e) {
    const ParameterArea& p = e.script.params;
    // A missing name parameter counts as the empty name, so a number alone names the leaf ".3".
    return resolve(e, numbered(p.given(0) ? p.text(0) : "", p, 1), p.given(1));
}

// The value of a numeric attribute parameter: its assignment operator applied to the current
// value, the result kept within [low, high].
int64_t attribute(const ParameterArea& p, int slot, int64_t current, int64_t low = INT64_MIN,
                  int64_t high = INT64_MAX) {
    // The operator combines the current value with the parameter first, then the clamp applies. A
    // result of 300 with high 256 becomes 256.
    return std::clamp(script::apply_operator(p.at(slot).assignment, current, p.number(slot)), low,
                      high);
}

// Sets `field` from parameter `slot` when it is given; true when the value changed.
template <class T>
bool set_attribute(const ParameterArea& p, int slot, T& field, int64_t low = INT64_MIN,
                   int64_t high = INT64_MAX) {
    if (!p.given(slot)) return false;
    // The clamp happens in int64_t before the cast to T, so the bounds passed must fit T.
    T value = T(attribute(p, slot, int64_t(field), low, high));
    bool changed = value != field;
    field = value;
    return changed;
}

// A stored layer name: a 260-byte field.
std::string name_field(std::string_view text) {
    // The name is cut to kLayerNameField bytes by sjis_cut before it is stored or compared.
    return std::string(sjis_cut(text, kLayerNameField));
}

// Deletes a layer node, or a group with all its descendants.
void delete_layer(Engine& e, ObjectNode& node) {
    // Each removed node, descendants included, is passed to the windows so they drop their
    // references to it.
    e.layers.remove(node, [&](ObjectNode& gone) { e.windows.forget_layer_set(gone); });
}

// A new leaf (with a new record, or sharing the record of the leaf parameter 34 names) or a new
// blank group. Returns the node, or nullptr when the command ends here with `status`.
ObjectNode* create_layer(Engine& e, const LayerName& name, int64_t order, int& status) {
    script::Runtime& rt = e.script;
    const ParameterArea& p = rt.params;
    Layers& layers = e.layers;
    // The default status ends the command with -1; only the quiet cases below set 0.
    status = -1;
    std::string missing;
    if (name.kind == NodeKind::Group) {
        // A group takes neither a file (33) nor a shared record (34).
        if (p.given(33) || p.given(34)) {
            script::report_here(rt, 101280);
            return nullptr;
        }
        // A group needs width, height and an order; without them the command ends with 0, with no
        // report and nothing created.
        if (!p.given(7) || !p.given(8) || order == -1) {
            status = 0;
            return nullptr;
        }
        BufferError error = BufferError::None;
        int64_t width = p.number(7), height = p.number(8);
        ObjectNode* node =
            layers.create_blank_group(name.path, width, height, order, missing, error);
        // `missing` holds the part of the path that could not be found.
        if (!node) script::report_here(rt, 100230, {missing});
        if (error != BufferError::None) {
            auto position = script::current_position(rt);
            report_buffer_error(rt.reporter, position ? &*position : nullptr, error, width, height,
                                true);
            return nullptr;
        }
        return node;
    }
    // A leaf needs a file or a record to share; otherwise it is not created.
    if (!p.given(33) && !p.given(34)) {
        // Changing a layer that does not exist is an error only while the command's switch is on.
        if (rt.option_switches[size_t(Command::Layer)])
            script::report_here(rt, 101230, {name.path});
        else
            status = 0;
        return nullptr;
    }
    // The order is -1 only when neither a name number nor parameter 6 was given.
    if (order == -1) {
        script::report_here(rt, 100240);
        return nullptr;
    }
    // The record to share is found first, so that a failure leaves no layer without a record.
    std::shared_ptr<LayerRecord> shared;
    // A file (33) takes precedence over sharing: the record of 34 is used only when 33 is absent.
    if (!p.given(33)) {
        auto source_name = resolve(e, p.text(34), true);
        if (!source_name) return nullptr;
        const ObjectNode* source = layers.find(source_name->path, NodeKind::Leaf);
        if (!source || !layer_of(*source)) {
            script::report_here(rt, 101250, {rt.command_name(Command::Layer), source_name->path});
            return nullptr;
        }
        // Both leaves then hold the same record, so a later attribute change through either one
        // shows in both.
        shared = source->payload_as<LayerPayload>()->record;
    }
    // The order places the new node among its siblings. A failure reports the missing part of the
    // path.
    ObjectNode* node = layers.tree.create(name.path, false, order, &missing);
    if (!node) {
        script::report_here(rt, 100230, {missing});
        return nullptr;
    }
    if (shared)
        layers.share_record(*node, shared);
    else
        layers.attach_new_record(*node);
    return node;
}

// The blue byte of every pixel of the mask layer becomes the alpha of the layer's pixel.
int take_alpha_from_mask(Engine& e, LayerRecord& layer) {
    // The mask (parameter 35) is resolved as a leaf even when its name ends at a group.
    auto mask_name = resolve(e, e.script.params.text(35), true);
    if (!mask_name) return -1;
    const ObjectNode* mask_node = e.layers.find(mask_name->path, NodeKind::Leaf);
    const LayerRecord* mask = mask_node ? layer_of(*mask_node) : nullptr;
    // A mask name that finds no layer changes nothing; the caller still counts the layer as
    // changed.
    if (!mask) return 0;
    // Sizes that differ show a message box and quit the run.
    if (mask->width != layer.width || mask->height != layer.height) {
        e.reporter.message_box("",
                               utf8_to_sjis("レイヤ画像とマスクレイヤ画像のサイズが異なります。"));
        e.run.quit = 1;
        return -1;
    }
    const Surface target = layer.picture(), source = mask->picture();
    if (target.empty() || source.empty()) return 0;
    for (int y = 0; y < target.height; ++y)
        for (int x = 0; x < target.width; ++x) target.at(x, y)[3] = source.at(x, y)[0];
    layer.alpha = true;
    return 0;
}

// A loaded picture cut or extended to W × H: what the picture does not cover is opaque black.
int crop(Engine& e, ObjectNode& node, LayerRecord& layer, int64_t width, int64_t height) {
    // The old area is marked before the size changes, and the new one again at the end, so both
    // get redrawn.
    Layers::mark_area_changed(node);
    LayerBuffer cropped;
    BufferError error = allocate_layer_buffer(cropped, width, height);
    if (error != BufferError::None) {
        // On allocation failure the layer loses its picture, and the command ends after the
        // report.
        layer.pixels = LayerBuffer();
        auto position = script::current_position(e.script);
        report_buffer_error(e.reporter, position ? &*position : nullptr, error, width, height,
                            true);
        return -1;
    }
    const Surface target = cropped.picture(), source = layer.picture();
    // The whole new buffer is first filled with opaque black, then the overlap is copied. Cropping
    // 100 × 50 to 80 × 60 copies 80 columns of rows 0 to 49, and rows 50 to 59 stay black.
    for (int y = 0; y < target.height; ++y)
        e.pixels->fill32(target.row(y), 0xFF000000u, size_t(target.width) * 4);
    const int rows = std::min(target.height, source.height);
    const int columns = std::min(target.width, source.width);
    for (int y = 0; y < rows; ++y)
        e.pixels->copy(target.row(y), source.row(y), size_t(columns) * 4);
    layer.pixels = std::move(cropped);
    layer.width = int32_t(width);
    layer.height = int32_t(height);
    Layers::mark_area_changed(node);
    return 0;
}

// A group's new size: a blank picture, composed at once.
int resize_group(Engine& e, ObjectNode& node, LayerRecord& layer) {
    script::Runtime& rt = e.script;
    auto position = script::current_position(rt);
    // The buffer takes the width and height the caller has already stored in the record.
    BufferError error = allocate_layer_buffer(layer.pixels, layer.width, layer.height);
    if (error != BufferError::None) {
        report_buffer_error(rt.reporter, position ? &*position : nullptr, error, layer.width,
                            layer.height, true);
        return -1;
    }
    layer.full_redraw = true;
    // The pending visibility and opacity set earlier in the same LAYER call are applied before the
    // group is composed.
    e.layers.apply_pending_attributes();
    // The cleared picture is recomposed as a whole.
    Layers::mark_layer_changed(node);
    CompositionError failure;
    // A composition failure is reported with its own code and arguments, and the command ends.
    if (Composer(e.layers, *e.pixels, e.workers.get()).compose(node, true, failure) != 0) {
        rt.reporter.report(failure.code, true, position ? &*position : nullptr, failure.args);
        return -1;
    }
    return 0;
}

// Moves the layer when the value changes: its old place is redrawn.
bool move_layer(ObjectNode& node, int64_t& coordinate, int64_t& fine, int64_t new_coordinate,
                int64_t new_fine) {
    // An unchanged position marks nothing, so setting a layer to where it already is causes no
    // redraw.
    if (new_coordinate == coordinate && new_fine == fine) return false;
    // Groups and leaves mark their change through different calls.
    if (node.group)
        Layers::mark_layer_changed(node);
    else
        Layers::mark_area_changed(node);
    coordinate = new_coordinate;
    fine = new_fine;
    return true;
}

// A coordinate (parameter `slot`) and its fine form in 1/100 pixel (`fine_slot`), each keeping
// the other in step.
bool set_position(const ParameterArea& p, ObjectNode& node, int slot, int fine_slot,
                  int64_t& coordinate, int64_t& fine) {
    bool changed = false;
    if (p.given(slot)) {
        int64_t value = attribute(p, slot, coordinate);
        // Coordinate 7 sets the fine value to 700.
        changed |= move_layer(node, coordinate, fine, value, wrap_mul(value, 100));
    }
    if (p.given(fine_slot)) {
        int64_t value = attribute(p, fine_slot, fine);
        // A fine value of 1234 gives coordinate 12, and -150 gives -1, since the division
        // truncates. When both slots are given, the fine one is applied last and wins.
        changed |= move_layer(node, coordinate, fine, value / 100, value);
    }
    return changed;
}

// LAYER: creates a layer and sets its attributes.
int layer_command(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::Layer) != 0) return -1;
    const ParameterArea& p = rt.params;
    Layers& layers = e.layers;
    auto name = named_layer(e);
    if (!name) return -1;
    ObjectNode* node = layers.find(name->path, name->kind);

    bool changed = false;
    // A numbered name takes its number as the order; parameter 6 overrides it below.
    int64_t order = p.given(1) ? p.number(1) : -1;
    if (p.given(6)) {
        // Parameter 6 is combined with the existing order, or with 1 for a new layer, and is kept
        // at least 1.
        order = std::max<int64_t>(1, attribute(p, 6, node ? node->order : 1));
        if (node) {
            layers.tree.reorder(*node, order);
            changed = true;
        }
    }
    if (!node) {
        int status;
        node = create_layer(e, *name, order, status);
        // 0 when nothing was created on purpose, -1 after a report.
        if (!node) return status;
        changed = true;
    }
    LayerRecord& layer = *layer_of(*node);

    changed |= set_attribute(p, 27, layer.model_quality, 0, 256);
    if (p.given(33)) {
        // Loading a file into a group is refused with 101280.
        if (node->group) return script::report_here(rt, 101280);
        // The old area is marked before the picture is replaced.
        Layers::mark_area_changed(*node);
        // Images are not decoded yet: every file name gives the empty picture.
        if (make_empty_picture(layer) != BufferError::None) {
            rt.run.quit = 1;
            return -1;
        }
        changed = true;
    }
    if (p.given(35) && !p.text(35).empty()) {
        if (take_alpha_from_mask(e, layer) != 0) return -1;
        changed = true;
    }
    if (p.given(38)) {
        std::string mask = name_field(numbered(p.text(38), p, 39));
        changed |= mask != layer.mask_name;
        layer.mask_name = std::move(mask);
    }
    // Visibility and opacity are held pending rather than set on the record directly.
    if (p.given(2)) {
        layer.pending_visible = uint8_t(p.number(2));
        layer.pending_visible_set = true;
    }
    if (p.given(3)) {
        // Opacity combines the operator with the applied opacity, not with a value still pending.
        layer.pending_opacity = int16_t(attribute(p, 3, layer.opacity, 0, kFullLayerOpacity));
        layer.pending_opacity_set = true;
    }
    changed |= set_position(p, *node, 4, 15, layer.x, layer.fine_x);
    changed |= set_position(p, *node, 5, 16, layer.y, layer.fine_y);

    if (p.given(7) || p.given(8)) {
        // A group is resized only when both its stored width and height are positive. One given
        // dimension combines with the stored other one.
        if (node->group) {
            if (p.given(7)) layer.width = int32_t(p.number(7));
            if (p.given(8)) layer.height = int32_t(p.number(8));
            if (layer.width > 0 && layer.height > 0) {
                if (resize_group(e, *node, layer) != 0) return -1;
                changed = true;
            }
        } else {
            // A leaf's size only crops a picture loaded in the same command, and needs both
            // dimensions.
            if (!p.given(33)) return script::report_here(rt, 100244);
            if (!p.given(7) || !p.given(8)) return script::report_here(rt, 100243);
            if (crop(e, *node, layer, p.number(7), p.number(8)) != 0) return -1;
            changed = true;
        }
    }

    changed |= set_attribute(p, 37, layer.mask_threshold, 0, kFullLayerOpacity);
    if (p.given(40)) {
        // Softness, blend mode and the texture option are taken as given, with no operator and no
        // clamp, only the cast to the field's type.
        changed |= layer.mask_softness != int16_t(p.number(40));
        layer.mask_softness = int16_t(p.number(40));
    }
    if (p.given(41)) {
        changed |= layer.blend_mode != uint8_t(p.number(41));
        layer.blend_mode = uint8_t(p.number(41));
    }
    // Texture and model attributes: stored for the drawing that uses them (parameters 11 to 14
    // only ever act on a texture composition, which this engine does not have).
    changed |= set_attribute(p, 17, layer.scale_x);
    changed |= set_attribute(p, 18, layer.scale_y);
    for (int k = 0; k < 3; ++k) {
        if (!p.given(19 + k)) continue;
        // The current angle passes through int64_t, so a fractional angle loses its fraction when
        // an operator combines with it.
        float angle = float(attribute(p, 19 + k, int64_t(layer.rotation[size_t(k)])));
        changed |= angle != layer.rotation[size_t(k)];
        layer.rotation[size_t(k)] = angle;
    }
    changed |= set_attribute(p, 22, layer.origin_x);
    changed |= set_attribute(p, 23, layer.origin_y);
    for (int k = 0; k < 3; ++k)
        changed |= set_attribute(p, 24 + k, layer.texture_values[size_t(k)]);
    // The tint is kept within 0 to 0x1000000.
    changed |= set_attribute(p, 28, layer.tint, 0, 0x1000000);
    if (p.given(29)) {
        changed |= layer.texture_option != uint8_t(p.number(29));
        layer.texture_option = uint8_t(p.number(29));
    }
    if (p.given(30)) {
        std::string texture = name_field(p.text(30));
        changed |= texture != layer.texture_layer_name;
        layer.texture_layer_name = std::move(texture);
    }
    changed |= set_attribute(p, 31, layer.texture_weight, 0, 256);
    changed |= set_attribute(p, 32, layer.keep_size, 0, 1);
    changed |= set_attribute(p, 43, layer.user1);
    changed |= set_attribute(p, 44, layer.user2);

    // One change anywhere above marks the whole layer's area and flags that attributes changed.
    if (changed) {
        layers.attributes_changed = true;
        Layers::mark_area_changed(*node);
    }
    return 0;
}

// LAYERDEL: deletes a layer, or a group with everything in it; a missing layer is no error.
int layer_delete_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::LayerDel) != 0) return -1;
    auto name = named_layer(e);
    if (!name) return -1;
    ObjectNode* node = e.layers.find(name->path, name->kind);
    if (!node) return 0;
    // The area is marked before the node goes, so the place it covered is redrawn.
    Layers::mark_area_changed(*node);
    delete_layer(e, *node);
    return 0;
}

// A pixel as the little-endian 32-bit value 0xAARRGGBB; nullopt outside the picture.
std::optional<uint32_t> pixel(const LayerRecord& layer, int64_t x, int64_t y) {
    // A point outside the picture, or an empty picture, gives nullopt.
    const Surface picture = layer.picture();
    if (picture.empty() || x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return std::nullopt;
    const uint8_t* p = picture.at(int(x), int(y));
    // Byte 0 is the low byte: pixel bytes 0A 14 1E FF give 0xFF1E140A.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Parameter 27: an edge of the area whose pixels have alpha; -1 when there is none.
int64_t opaque_edge(const LayerRecord& layer, int64_t edge) {
    // Scans every pixel for the bounding box of nonzero alpha. With an empty or fully transparent
    // picture, bottom stays -1 and the result is -1.
    const Surface picture = layer.picture();
    int top = picture.height, bottom = -1, left = picture.width, right = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)[3] == 0) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    if (bottom < 0) return -1;
    // Edge 1 is top, 2 bottom, 3 left and 4 right; any other edge gives 0.
    switch (edge) {
    case 1:
        return top;
    case 2:
        return bottom;
    case 3:
        return left;
    case 4:
        return right;
    default:
        return 0;
    }
}

// Parameters 23 to 25: the pixel of the layer under a point of a window.
int64_t pixel_under_window_point(Engine& e, const ObjectNode& node, int slot) {
    const ParameterArea& p = e.script.params;
    const display::GameWindow& w =
        e.windows.windows[size_t(std::clamp<int64_t>(p.number(slot), 0, 3))];
    // The point comes from parameters 31 and 32 when given, otherwise from that window's mouse
    // position.
    int64_t x = p.given(31) ? p.number(31) : w.mouse_x;
    int64_t y = p.given(32) ? p.number(32) : w.mouse_y;
    if (x < 0 || y < 0 || x >= w.logical_width || y >= w.logical_height) return -1;
    // The x and y of the layer and of each ancestor with a record are subtracted, giving a point
    // in the layer's own picture. Window point (100, 50), a layer at (20, 10) in a group at (30,
    // 0) gives (50, 40).
    for (const ObjectNode* n = &node; n; n = n->parent)
        if (const LayerRecord* layer = layer_of(*n)) {
            x = wrap_sub(x, layer->x);
            y = wrap_sub(y, layer->y);
        }
    auto value = pixel(*layer_of(node), x, y);
    if (!value) return -1;
    // 23 gives the colour without alpha, 24 the alpha, and 25 the whole value read as signed, so
    // 0xFF000000 comes out negative.
    switch (slot) {
    case 23:
        return *value & 0xFFFFFF;
    case 24:
        return *value >> 24;
    default:
        return int32_t(*value);
    }
}

// LAYERGET: one attribute of a layer; the first selector given is read.
int layer_get_command(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::LayerGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    // The result element is taken before the name is resolved.
    const script::ResultElement result = script::result_element(rt, 30);
    auto name = named_layer(e);
    if (!name) return -1;
    const ObjectNode* node = e.layers.find(name->path, name->kind);
    if (!node) {
        // A missing layer is no error; the result gets the missing-layer value.
        script::store_missing(rt, result);
        return 0;
    }
    const LayerRecord& layer = *layer_of(*node);
    // The list's order is the priority: 9, 10 and 11 are checked before 5, 6 and 7, so with both 5
    // and 9 given, 9 is read.
    static constexpr int kSelectors[] = {2,  3,  4,  9,  10, 11, 5,  6,  7,  12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    const int* chosen = std::find_if(std::begin(kSelectors), std::end(kSelectors),
                                     [&](int slot) { return p.given(slot); });
    // With no selector given, the value stored is 0.
    const int selector = chosen == std::end(kSelectors) ? 0 : *chosen;
    int64_t value = 0;
    switch (selector) {
    case 2:
        // Selector 2 asks whether the layer exists; reaching here means it does.
        value = 1;
        break;
    case 3:
        value = layer.visible;
        break;
    case 4:
        value = layer.opacity;
        break;
    case 9:
        value = layer.mask_threshold;
        break;
    case 10:
        return script::store_text(rt, result, layer.mask_name);
    case 11:
        value = layer.mask_softness;
        break;
    case 5:
        value = layer.x;
        break;
    case 6:
        value = layer.y;
        break;
    case 7:
        value = node->order;
        break;
    case 12:
        value = layer.blend_mode;
        break;
    case 13:
        value = layer.width;
        break;
    case 14:
        value = layer.height;
        break;
    case 15:
        value = layer.fine_x;
        break;
    case 16:
        value = layer.fine_y;
        break;
    case 17:
        value = layer.scale_x;
        break;
    case 18:
        value = layer.scale_y;
        break;
    case 19:
    case 20:
    case 21:
        value = layer.texture_values[size_t(selector - 19)];
        break;
    case 22:
        value = layer.texture_mode;
        break;
    case 23:
    case 24:
    case 25:
        value = pixel_under_window_point(e, *node, selector);
        break;
    case 26: {
        // Both coordinates are required. The report names the command and the missing argument, or
        // an empty argument name when the definition has none for that slot.
        for (int slot : {31, 32})
            if (!p.given(slot)) {
                const auto& def = rt.command(Command::LayerGet);
                std::string argument =
                    size_t(slot) < def.arguments.size() ? def.arguments[size_t(slot)].name : "";
                return script::report_here(rt, 101295, {def.name, argument});
            }
        auto colour = pixel(layer, p.number(31), p.number(32));
        // A point outside the picture gives -1.
        value = colour ? int64_t(*colour & 0xFFFFFF) : -1;
        break;
    }
    case 27:
        // Without parameter 31 the edge is 0, so the result is 0, or -1 when no pixel has alpha.
        value = opaque_edge(layer, p.given(31) ? p.number(31) : 0);
        break;
    case 28:
        value = layer.user1;
        break;
    case 29:
        value = layer.user2;
        break;
    default:
        break;
    }
    return script::store_number(rt, result, value);
}

void bind_layer_folder(script::SystemVariables& v) {
    // A 256-byte field: longer texts are cut.
    v.bind(
        format::SystemVariable::LayerFolder,
        [](Engine& e, const script::SystemAccess&, std::string& out) {
            // Reading returns the whole folder text and always succeeds.
            out = e.layers.folder;
            return true;
        },
        [](Engine& e, const script::SystemAccess&, std::string_view value) {
            // Assigning keeps only the first kLayerFolderField bytes.
            e.layers.folder.assign(value.substr(0, kLayerFolderField));
        });
}

} // namespace

// Binds the three layer commands and the LAYERFOLDER variable; the other system variables are not
// bound here.
void bind_graphics(script::CommandTable& table, script::SystemVariables& variables) {
    table.bind(Command::Layer, layer_command);
    table.bind(Command::LayerDel, layer_delete_command);
    table.bind(Command::LayerGet, layer_get_command);
    bind_layer_folder(variables);
}

} // namespace qelmar::graphics
