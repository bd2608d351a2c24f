/*
 * Chooses the fullscreen area among the display modes, and writes and reads the small text that
 * keeps the main window's size. format_window_memory writes a header line, then a "logical W H"
 * line and a "client W H" line. parse_window_memory accepts exactly that layout through
 * take_size_line and rejects anything else.
 */
#include "display/display_modes.h"

#include <charconv>
#include <cstdint>

namespace qelmar::display {
namespace {

// Each kept size must lie in 1 to 16384; any other value rejects the whole text.
constexpr int kMaxRememberedSize = 16384;

// "NAME W H\n" at the start of `text`, which then moves past it.
bool take_size_line(std::string_view& text, std::string_view name, int& width, int& height) {
    if (text.substr(0, name.size()) != name) return false;
    text.remove_prefix(name.size());
    for (int* value : {&width, &height}) {
        // Each number must follow exactly one space. from_chars stops at the first non-digit,
        // which must then be a space or the closing newline; a negative value fails the range
        // check.
        if (text.empty() || text[0] != ' ') return false;
        text.remove_prefix(1);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
        if (ec != std::errc() || *value < 1 || *value > kMaxRememberedSize) return false;
        text.remove_prefix(size_t(end - text.data()));
    }
    if (text.empty() || text[0] != '\n') return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

platform::DisplayMode fullscreen_area(const std::vector<platform::DisplayMode>& modes,
                                      int desktop_width, int desktop_height, int logical_width,
                                      int logical_height, int depth, bool mode_change) {
    platform::DisplayMode area{desktop_width, desktop_height, depth};
    if (!mode_change || desktop_height <= 0) return area;
    // Shapes are compared as width*1000/height, truncated: 1920x1080 and 1280x720 both give 1777,
    // so they match.
    const int64_t shape = int64_t(desktop_width) * 1000 / desktop_height;
    std::optional<platform::DisplayMode> best;
    for (const platform::DisplayMode& m : modes) {
        if (m.height <= 0 || int64_t(m.width) * 1000 / m.height != shape ||
            m.width < logical_width || m.height < logical_height || m.bits_per_pixel != depth)
            continue;
        // A mode replaces the best one only when it is smaller in both width and height.
        if (!best || (m.width < best->width && m.height < best->height)) best = m;
    }
    // When no mode matches, the desktop area is kept.
    return best.value_or(area);
}

std::string format_window_memory(const WindowMemory& m) {
    return "qelmar window 1\nlogical " + std::to_string(m.logical_width) + " " +
           std::to_string(m.logical_height) + "\nclient " + std::to_string(m.client_width) + " " +
           std::to_string(m.client_height) + "\n";
}

std::optional<WindowMemory> parse_window_memory(std::string_view text) {
    constexpr std::string_view kHeader = "qelmar window 1\n";
    if (text.substr(0, kHeader.size()) != kHeader) return std::nullopt;
    text.remove_prefix(kHeader.size());
    WindowMemory m;
    // The final check rejects any bytes after the client line.
    if (!take_size_line(text, "logical", m.logical_width, m.logical_height) ||
        !take_size_line(text, "client", m.client_width, m.client_height) || !text.empty())
        return std::nullopt;
    return m;
}

} // namespace qelmar::display
