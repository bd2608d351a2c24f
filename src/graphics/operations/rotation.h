// Rotation of a picture about its centre into a picture of the same size, nearest neighbour in
// 16.16 fixed point.
#pragma once

#include "common/surface.h"

namespace qelmar::graphics {

enum class RotationMethod {
    Clear, // sources rounded down; every pixel whose source lies outside the picture becomes 0
    Keep,  // sources truncated; only pixels whose source lies inside are written
};

// Turns `source` counter-clockwise on the screen by `angle` degrees (0 to 359) into `dest` (same
// size). 0 copies and 180 turns exactly. Other angles take the source of each pixel from the
// centre (w / 2, h / 2) with trunc(cos × 65536) and trunc(sin × 65536), and draw each row only
// within the span of columns whose sources lie inside the picture, widened by a pixel and ending
// before the last column (90 and 270: the central columns, as wide as the picture is high).
void rotate(const Surface& source, const Surface& dest, int angle, RotationMethod method);

} // namespace qelmar::graphics
