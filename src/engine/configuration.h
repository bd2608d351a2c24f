// The compiled configuration as the engine takes it: checked, with the desktop's size for a
// size of 0 x 0 and the values the engine keeps as bytes cut to their low byte.
#pragma once

#include <span>

#include "format/compiled_files.h"

namespace qelmar::engine {

// Decodes and checks "qmbin\qmcfg.qbn". Returns 0, or the code to report (with the file name
// for 104010): 901020 (size or frame-thread mode out of range), 901000 (title longer than 128
// bytes), 104010 (truncated).
int load_configuration(std::span<const uint8_t> file, int desktop_width, int desktop_height,
                       format::Configuration& config);

// The texture size limit of a window dimension: the next of 256, 512, 1024, 2048, else 4096.
int32_t texture_limit(int32_t size);

} // namespace qelmar::engine
