// Screenshots (--screenshot N:FILE.png): window 0's presented picture, at the window's logical
// size, as an RGB PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/surface.h"

namespace qelmar {
class Engine;
}

namespace qelmar::app {

// The picture as an 8-bit RGB PNG (the alpha bytes are dropped); empty when encoding fails.
std::vector<uint8_t> encode_png_rgb(const Surface& picture);

// Writes what game window `window` shows now (black while it has no window); false after printing
// why the file cannot be written.
bool write_screenshot(Engine& e, int window, const std::filesystem::path& file);

} // namespace qelmar::app
