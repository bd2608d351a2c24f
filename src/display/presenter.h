// The CPU presenter: puts the composed picture of each game window's layer set into the window,
// scaled on the CPU where window 0's present size differs from the picture, and centred in the
// display area in fullscreen and maximized-window modes. The window system only ever receives
// finished pictures, copied 1:1.
#pragma once

#include <array>
#include <cstdint>

#include "common/row_jobs.h"
#include "common/surface.h"
#include "display/game_window.h"
#include "graphics/layer_buffer.h"
#include "graphics/scalers.h"

namespace qelmar::diagnostics {
class Reporter;
}

namespace qelmar::display {

// How window 0's picture fills the display area in fullscreen (settings word 7).
enum class Scaling : uint8_t { Fit = 0, Cover = 1, Stretch = 2, None = 3 };

// The largest whole k for which k × the picture fits in the area; 0 when not even k = 1 does.
int whole_factor(int picture_width, int picture_height, int area_width, int area_height);

// What the window shows, at its logical size: the picture of its layer set where it was
// presented last, black elsewhere and when nothing is presented.
OwnedSurface presented_picture(const GameWindow& window);

struct PresentGeometry {
    int present_width = 0, present_height = 0; // window 0's picture on the screen
    int offset_x = 0, offset_y = 0;            // where it lands in the client area
    int area_width = 0, area_height = 0;       // the display area (fullscreen, maximized)
    bool fullscreen = false;
    bool maximized = false; // maximized-window mode
    int saved_present_width = 0, saved_present_height = 0;
    int saved_area_width = 0, saved_area_height = 0;
};

class Presenter {
  public:
    Presenter() : sharpening_(graphics::make_sharpening()) {}

    PresentGeometry geometry;
    Scaling scaling = Scaling::Fit;
    bool bilinear = true;        // drawing method: bilinear (2) or nearest-neighbour (3) scaling
    bool pooled_bilinear = true; // bilinear scaling on the worker pool (SSE routines on)
    // Pixel-perfect scaling (a choice of this platform): window 0's picture is shown at the
    // largest whole multiple of its size that fits, centred, with black around it.
    bool integer_scaling = false;
    int desktop_width = 1920, desktop_height = 1080;

    // Sets the present size for a pw × ph picture in an aw × ah area and reallocates the scale
    // buffer when it changed. Returns 0, or -1 after a report.
    int compute_present_size(int pw, int ph, int aw, int ah, diagnostics::Reporter& reporter);
    // A present size taken as it is (a plain window's client size). Returns 0, or -1 after a
    // report.
    int set_present_size(int width, int height, diagnostics::Reporter& reporter);
    // A plain window's client area of cw × ch pixels becomes the display area; the pw × ph
    // picture fills it (with integer scaling: the largest whole multiple that fits, centred).
    // Returns 0, or -1 after a report.
    int fill_client(int pw, int ph, int cw, int ch, diagnostics::Reporter& reporter);
    // Where window 0's picture lands in the client area: centred in the display area in
    // fullscreen, in maximized-window mode and with integer scaling, else at the corner.
    void place_picture();

    // Once a frame for each window: presents a changed picture, or blackens a window that has
    // nothing to show any more (once).
    void present_window(GameWindow& window, RowJobs* jobs);
    // Presents the picture of the window's layer set now.
    void present_picture(GameWindow& window, RowJobs* jobs);
    // Fills the window's client area with black.
    void blank(GameWindow& window);

  private:
    Surface scale_target() const;

    graphics::Sharpening sharpening_;
    graphics::LayerBuffer scale_buffer_;
};

} // namespace qelmar::display
