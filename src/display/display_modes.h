// The display modes of the main window: the resolution fullscreen shows, and the window size the
// engine remembers between runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace qelmar::display {

// The display area of fullscreen for a picture of the logical size. With display-mode changes:
// among the modes of the desktop's shape (width × 1000 / height in whole numbers) and of the
// fullscreen depth that hold the picture, the first one smaller in both sides than every one
// before it that was kept; the desktop's size when none holds it, or without mode changes.
platform::DisplayMode fullscreen_area(const std::vector<platform::DisplayMode>& modes,
                                      int desktop_width, int desktop_height, int logical_width,
                                      int logical_height, int depth, bool mode_change);

// What the engine remembers of the main window between runs: the client size the player gave it
// for a picture of the logical size.
struct WindowMemory {
    int logical_width = 0, logical_height = 0;
    int client_width = 0, client_height = 0;
    bool operator==(const WindowMemory&) const = default;
};

// The file's text: "qelmar window 1\n" then "logical W H\n" and "client W H\n".
std::string format_window_memory(const WindowMemory& memory);
// Nothing unless the text is that form exactly with sizes from 1 to 16384.
std::optional<WindowMemory> parse_window_memory(std::string_view text);

} // namespace qelmar::display
