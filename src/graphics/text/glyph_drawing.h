// Drawing one glyph from its 1-bit cell into a picture: coverage of the oversampled cell, the
// two-colour gradients, the two backgrounds, the four directions, and outline or shadow passes.
#pragma once

#include <array>
#include <cstdint>

#include "common/surface.h"
#include "platform/fonts.h"

namespace qelmar::text {

// The side of the square cell a glyph of character size s is rendered into: room for the glyph
// four times oversampled.
constexpr int cell_side(int size) {
    return 4 * size / 32 * 32 + 64;
}

// For each cell byte: the ink pixels (0 bits) of its right half plus 256 × those of its left
// half, so that a 4 × 4 block costs four lookups.
const std::array<uint16_t, 256>& coverage_table();

struct GlyphLook {
    int size = 20, line_height = 20; // the output area: size columns × line-height rows
    uint32_t colour1 = 0xFFFFFF;     // 0xRRGGBB
    int32_t colour2 = 0xFFFFFF;      // -1: colour 1
    int gradient = 1;                // 0 to 8
    int direction = 0;               // 1, 2, 3: a quarter turn clockwise, a half, anticlockwise
    bool smooth = true;              // the cell holds the glyph four times oversampled
    bool over = false;               // background 1: laid over the picture; 0: replaces it
};

struct TextRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Draws the glyph in `cell` with the top-left of its output area at (x, y); with a quarter turn the
// area is line-height columns × size rows. An area that does not lie wholly inside the picture is
// not drawn. Returns the area drawn (empty when nothing was).
TextRect draw_glyph(const Surface& picture, const platform::BitCell& cell, const GlyphLook& look,
                    int x, int y);

// Where the passes of an outline or shadow of `outline` pixels around (x, y) draw the glyph, in
// order: 0 once at (x, y); 1 to 10 nine times around it; above 10 three times towards the lower
// right.
struct OutlinePasses {
    std::array<std::array<int, 2>, 9> at{};
    int count = 0;
};
OutlinePasses outline_passes(int x, int y, int outline);

} // namespace qelmar::text
