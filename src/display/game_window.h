// The game window records: window 0 (the main window) and sub-windows 1 to 3.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/surface.h"
#include "platform/window.h"

namespace qelmar::display {

enum class CloseMode : uint8_t { Report = 0, Confirm = 1, End = 2, CloseAlone = 3 };

struct GameWindow {
    int number = 0;
    int x = 0, y = 0;
    int logical_width = 0, logical_height = 0;
    int present_width = 0, present_height = 0;
    int opacity = 256;
    bool shown = false; // to be visible (window 0: shown at the first frame)
    CloseMode close_mode = CloseMode::Confirm;
    bool maximize_allowed = true, minimize_allowed = true;
    std::string title; // Shift-JIS
    int creation_state = -1; // 1 created, -1 not created or destroyed
    bool active = false;
    // 2 when the engine itself asked the window to close.
    int close_reason = 0;
    std::unique_ptr<platform::Window> window;
    // The picture presented until layer composition draws into the window.
    OwnedSurface picture;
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
};

} // namespace qelmar::display
