// What the layer commands share: layer names from a name parameter and its numeric suffix,
// resolved against the current layer folder, and the reports of a layer buffer's allocation.
#pragma once

#include <optional>
#include <string>

#include "common/object_tree.h"
#include "graphics/layer_buffer.h"
#include "script/parameters.h"

namespace qelmar {
class Engine;
}

namespace qelmar::graphics {

struct LayerName {
    std::string path;
    NodeKind kind = NodeKind::Leaf;
};

// The name with its numeric suffix ("bg" and 3: "bg.3") when parameter `number_slot` is given.
std::string numbered(std::string name, const script::ParameterArea& p, int number_slot);

// Resolves a name (space-intolerant); nullopt after report 100242. A numbered name is a leaf.
std::optional<LayerName> resolve_layer_name(Engine& e, const std::string& name, bool force_leaf);

// The layer that a command's parameters 0 (the name) and 1 (the numeric suffix, which makes it a
// leaf) name; nullopt after report 100242 (a space in the name).
std::optional<LayerName> named_layer(Engine& e);

// Reports a failed allocation of a layer's buffer at the current instruction (nothing for
// BufferError::None).
void report_layer_buffer_error(Engine& e, BufferError error, int64_t width, int64_t height);

} // namespace qelmar::graphics
