// The layer commands (LAYER, LAYERDEL, LAYERGET), the frame-set commands and the current layer
// folder (system string variable 128).
#pragma once

#include <optional>
#include <string>

#include "common/object_tree.h"
#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::graphics {

void bind_graphics(script::CommandTable& table, script::SystemVariables& variables);

// A layer name resolved against the current layer folder.
struct LayerName {
    std::string path;
    NodeKind kind = NodeKind::Leaf;
};
// The layer that a command's parameters 0 (the name) and 1 (the numeric suffix, which makes it a
// leaf) name; nullopt after report 100242 (a space in the name).
std::optional<LayerName> named_layer(Engine& e);

} // namespace qelmar::graphics
