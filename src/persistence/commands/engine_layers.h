// The engine's layer tree as saving, loading and export see it.
#pragma once

#include <memory>

#include "engine/engine.h"
#include "persistence/layer_pictures.h"

namespace qelmar::persistence {

// Layer pictures of `e.layers`, paths resolved against the current layer folder as every layer
// command resolves them.
std::unique_ptr<LayerPictures> connect_layers(Engine& e);

} // namespace qelmar::persistence
