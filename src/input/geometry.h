// Where a window shows the game's picture: mouse positions in the window's pixels become the
// game's logical pixels through it.
#pragma once

namespace qelmar::input {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The logical size of the game's picture, and the size and offset at which the window shows it
// (scaled, and letterboxed by the offset). A present size of 0 means not scaled.
struct PresentGeometry {
    int logical_width = 0, logical_height = 0;
    int present_width = 0, present_height = 0;
    int offset_x = 0, offset_y = 0;
};

// A window pixel to a logical pixel: minus the offset, then times logical / present size
// (division toward zero), unless the present width or height is 0.
Point window_to_logical(Point window, const PresentGeometry& g);
// A window pixel that maps to `logical` (for placing the cursor); exact whenever the picture is
// shown at least at its logical size.
Point logical_to_window(Point logical, const PresentGeometry& g);
// The letterbox margins in logical pixels: how far outside the picture the mouse still counts as
// inside the window.
Point logical_margins(const PresentGeometry& g);

} // namespace qelmar::input
