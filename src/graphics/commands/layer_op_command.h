// LAYEROP: the image operations on layers (filters, scaling, rotation, pastes, transitions,
// comparisons, trimming, the canvas, copies, swaps, and text drawn into a layer).
#pragma once

namespace qelmar {
class Engine;
}

namespace qelmar::graphics {

int layer_op_command(Engine& e);

} // namespace qelmar::graphics
