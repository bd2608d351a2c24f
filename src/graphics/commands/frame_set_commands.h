// The frame-set commands: FRAMESET (load a frame-set file into a layer, show one of its frames),
// FRAMEFREE and FRAMEGET.
#pragma once

#include "script/runtime.h"

namespace qelmar::graphics {

void bind_frame_sets(script::CommandTable& table);

} // namespace qelmar::graphics
