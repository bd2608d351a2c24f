// The layer commands (LAYER, LAYERDEL, LAYERGET) and the current layer folder (system string
// variable 128).
#pragma once

#include "script/runtime.h"

namespace qelmar::graphics {

void bind_graphics(script::CommandTable& table, script::SystemVariables& variables);

} // namespace qelmar::graphics
