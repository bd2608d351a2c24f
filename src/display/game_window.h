// The game window records: window 0 (the main window) and sub-windows 1 to 3.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/object_tree.h"
#include "platform/window.h"

namespace qelmar::display {

enum class CloseMode : uint8_t { Report = 0, Confirm = 1, End = 2, CloseAlone = 3 };

struct GameWindow {
    int number = 0;
    int x = 0, y = 0;
    int logical_width = 0, logical_height = 0; // the size of the picture the window shows
    // The client size of the plain window, kept while it is fullscreen.
    int plain_width = 0, plain_height = 0;
    int opacity = 256;
    bool shown = false; // to be visible (window 0: shown at the first frame)
    CloseMode close_mode = CloseMode::Confirm;
    bool maximize_allowed = true, minimize_allowed = true;
    bool maximize_box = true; // the frame offers maximizing (the window system may not show it)
    std::string title;       // Shift-JIS
    int creation_state = -1; // 1 created, -1 not created or destroyed
    bool active = false;
    // 2 when the engine itself asked the window to close.
    int close_reason = 0;
    // The group layer the window shows, or none.
    ObjectNode* layer_set = nullptr;
    // The menu set of the window's menu bar (resolved, Shift-JIS; empty for none).
    std::string menu_set;
    // The layer whose non-black pixels drag the window (a resolved path; empty for none).
    std::string click_mask;
    // A picture was composed or presented; cleared when the window is blackened.
    bool presented = false;
    // The mouse in logical pixels (written by the input sampling).
    int mouse_x = 0, mouse_y = 0;
    std::unique_ptr<platform::Window> window;
};

struct GameWindows {
    std::array<GameWindow, 4> windows;
    // Window events for the scripts: window number + 1 of the last window that raised each.
    int maximize_requested = 0, minimize_requested = 0, close_requested = 0;
    int caption_double_clicked = 0;
    uint64_t menu_command = 0;
    bool menu_command_consumed = false;
    // Files dropped on a window (engine form: Shift-JIS, folders end in a backslash).
    std::vector<std::string> dropped_files;
    // Window 0 may be resized by the user (it keeps its aspect ratio).
    bool resizable = false;
    // When the main window lost the activation (the play clocks stand still meanwhile).
    uint32_t pause_start = 0;
    // Maximized-window mode ends with the window's next size change.
    bool restoring = false;
    // The window system's screen saver stays off while the engine runs.
    bool screen_saver_blocked = true;
    // The display that holds the main window's centre, as last found.
    platform::Monitor monitor;
    // The colour depth of fullscreen: the desktop's at start-up.
    int fullscreen_depth = 32;

    GameWindows() {
        for (int i = 0; i < 4; ++i) windows[size_t(i)].number = i;
    }
    GameWindow& main() { return windows[0]; }
    // The record of a platform window, or nullptr.
    GameWindow* find(int platform_id) {
        for (auto& w : windows)
            if (w.window && w.window->id() == platform_id) return &w;
        return nullptr;
    }
    // A layer that goes is no window's layer set any more.
    void forget_layer_set(const ObjectNode& node);
};

// The client sizes the user may give window 0 by dragging its frame: from a quarter of the
// picture's shorter side up to the largest size of the picture's aspect ratio on the desktop.
struct TrackLimits {
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
};
TrackLimits track_limits(int logical_width, int logical_height, int desktop_width,
                         int desktop_height);

// The window shape a picture gives: every run of pixels that are not pure black (the alpha
// bytes do not count) becomes a rectangle one row high. Nothing when 2000 or more rectangles
// would be needed: such a shape is not applied.
std::optional<std::vector<platform::Rect>> shape_of(const Surface& picture);
inline constexpr size_t kMaxShapeRectangles = 1999;

// Shapes the window after the layer's picture; 0, or -1 when the shape cannot be applied.
int set_window_shape(GameWindow& window, const Surface& picture);

// Makes `node` (a group layer, or none) the layer set the window shows; its whole picture is
// composed and presented with the next frame.
void show_layer_set(GameWindow& window, ObjectNode* node);

} // namespace qelmar::display
