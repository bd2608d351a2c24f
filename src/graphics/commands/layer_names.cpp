/*
 * Builds layer paths from a command's name and optional numeric suffix, resolves them against the
 * current layer folder, and reports name and buffer errors at the current instruction.
 */
#include "graphics/commands/layer_names.h"

#include "engine/engine.h"
#include "script/report.h"

namespace qelmar::graphics {

std::string numbered(std::string name, const script::ParameterArea& p, int number_slot) {
    if (p.given(number_slot)) name += "." + std::to_string(p.number(number_slot));
    return name;
}

std::optional<LayerName> named_layer(Engine& e) {
    const script::ParameterArea& p = e.script.params;
    // An absent name gives an empty string; a given suffix ("bg" and 3: "bg.3") forces a leaf.
    return resolve_layer_name(e, numbered(p.given(0) ? p.text(0) : "", p, 1), p.given(1));
}

std::optional<LayerName> resolve_layer_name(Engine& e, const std::string& name, bool force_leaf) {
    ResolvedPath r = resolve_object_path(name, e.layers.folder, false);
    if (r.space_error) {
        script::report_here(e.script, 100242, {r.path});
        return std::nullopt;
    }
    // A group path stays a group only when no leaf is forced.
    return LayerName{r.path, r.group && !force_leaf ? NodeKind::Group : NodeKind::Leaf};
}

void report_layer_buffer_error(Engine& e, BufferError error, int64_t width, int64_t height) {
    auto position = script::current_position(e.script);
    // Outside any instruction the position is absent and nullptr is passed.
    report_buffer_error(e.reporter, position ? &*position : nullptr, error, width, height, true);
}

} // namespace qelmar::graphics
