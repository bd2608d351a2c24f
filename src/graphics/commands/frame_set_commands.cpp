#include "graphics/commands/frame_set_commands.h"

#include <string>

#include "engine/engine.h"
#include "graphics/commands/layer_names.h"
#include "graphics/images/frame_set.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::graphics {
namespace {

using format::Command;
using script::ParameterArea;

// The existing leaf that parameters 0 and 1 name; nullptr after a report (101250 when there is
// no such leaf).
ObjectNode* existing_leaf(Engine& e, Command command) {
    auto name = named_layer(e);
    if (!name) return nullptr;
    ObjectNode* node = e.layers.find(name->path, NodeKind::Leaf);
    if (!node || !layer_of(*node)) {
        script::report_here(e.script, 101250, {e.script.command_name(command), name->path});
        return nullptr;
    }
    return node;
}

// Shows what went wrong; false when the command ends.
bool reported(Engine& e, const images::ImageStatus& status, std::string_view file) {
    auto position = script::current_position(e.script);
    images::report_image_status(e.reporter, status, position ? &*position : nullptr,
                                e.script.command_name(Command::FrameSet), file);
    if (!status.failed) return true;
    e.run.quit = 1;
    return false;
}

// FRAMESET: loads a frame-set file into a layer (FILE), shows one of its frames (FRAME).
int frame_set_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::FrameSet) != 0) return -1;
    const ParameterArea& p = e.script.params;
    ObjectNode* node = existing_leaf(e, Command::FrameSet);
    if (!node) return -1;
    LayerRecord& layer = *layer_of(*node);
    const std::string file = p.given(2) ? p.text(2) : "";
    if (p.given(2) && !reported(e, images::load_frame_set(e.files, file, layer), file)) return -1;
    if (p.given(3)) {
        // A frame of another size leaves the old area to redraw.
        Layers::mark_area_changed(*node);
        images::FrameSetDecoder::Shown shown = e.frame_sets.show(layer, p.number(3));
        if (!reported(e, shown.status, file)) return -1;
        layer.take_picture_size();
        Layers::mark_area_changed(*node);
    }
    return 0;
}

// FRAMEFREE: the layer lets its frame set go; the picture stays.
int frame_free_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::FrameFree) != 0) return -1;
    ObjectNode* node = existing_leaf(e, Command::FrameFree);
    if (!node) return -1;
    layer_of(*node)->frame_set.reset();
    return 0;
}

// FRAMEGET: the frame count or a header value of the layer's frame set (the first selector
// given); 0 without a frame set.
int frame_get_command(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::FrameGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    const script::ResultElement result = script::result_element(rt, 2);
    ObjectNode* node = existing_leaf(e, Command::FrameGet);
    if (!node) return -1;
    const images::FrameSet* set = layer_of(*node)->frame_set.get();
    if (!set) return script::store_number(rt, result, 0);
    const images::FrameSetHeader& h = set->header();
    const uint32_t values[] = {h.frame_count, h.value_a, h.value_b, h.value_c};
    for (int slot = 3; slot <= 6; ++slot)
        if (p.given(slot)) return script::store_number(rt, result, values[slot - 3]);
    return 0;
}

} // namespace

void bind_frame_sets(script::CommandTable& table) {
    table.bind(Command::FrameSet, frame_set_command);
    table.bind(Command::FrameFree, frame_free_command);
    table.bind(Command::FrameGet, frame_get_command);
}

} // namespace qelmar::graphics
