// Appends a game to a copy of the engine's executable (a packed executable).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qelmar::writer {

// The engine's bytes followed by the header "QMER", the preview picture (a screensaver's, else
// empty), the pack and the trailer that tells where the header lies.
std::vector<uint8_t> append_game(std::span<const uint8_t> engine, std::span<const uint8_t> pack,
                                 std::span<const uint8_t> preview = {});

} // namespace qelmar::writer
