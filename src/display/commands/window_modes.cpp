/*
 * Implements the display modes of the game windows: size fitting, maximized-window mode,
 * fullscreen, the monitor, and keeping the main window's size between runs. fit_size is the hub.
 * refit feeds it the current client size, and the mode changes end in refit or fit_size, which
 * recompute the present size through the presenter and then call repaint. The shared state is the
 * presenter's PresentGeometry: its maximized and fullscreen flags, its area size, and the saved
 * sizes that enter_maximized_mode stores and leave_maximized_mode puts back. follow_monitor
 * refreshes the desktop size that clamps the window sizes.
 */
#include "display/commands/window_modes.h"

#include <algorithm>
#include <cstdio>

#include "common/format.h"
#include "common/hash.h"
#include "common/sjis.h"
#include "display/display_modes.h"
#include "engine/engine.h"
#include "platform/atomic_file.h"
#include "platform/system.h"
#include "resources/disk.h"

namespace qelmar::display {
namespace {

// A window memory file larger than this is not read; a well-formed one is far smaller.
constexpr size_t kMaxWindowMemoryFile = 4096;

// A client size in the window system's units in the window's pixels (more on a high-density
// display), by the window's present ratio of the two.
void client_pixels(const GameWindow& w, int width, int height, int& pixel_width,
                   int& pixel_height) {
    // Example: client units 640x480 over pixels 1280x960 map a width of 800 to 800*1280/640 =
    // 1600. The 64-bit product avoids overflow, and a zero unit size leaves the value unchanged.
    int units_x = 0, units_y = 0, pixels_x = 0, pixels_y = 0;
    w.window->client_size(units_x, units_y);
    w.window->pixel_size(pixels_x, pixels_y);
    pixel_width = units_x > 0 ? int(int64_t(width) * pixels_x / units_x) : width;
    pixel_height = units_y > 0 ? int(int64_t(height) * pixels_y / units_y) : height;
}

graphics::LayerRecord* layer_set_of(const GameWindow& w) {
    return w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
}

// The cursor to the centre of the monitor (fullscreen puts it there when it starts and ends).
void centre_cursor(Engine& e, GameWindow& w) {
    // move_cursor takes coordinates relative to the window, so the monitor's centre is offset by
    // the window's position. A 1920x1080 monitor at (0,0) with the window at (100,50) gives
    // (860,490).
    const platform::Rect& m = e.windows.monitor.bounds;
    int x = 0, y = 0;
    w.window->position(x, y);
    e.platform->input->move_cursor(*w.window, m.x + m.width / 2 - x, m.y + m.height / 2 - y);
}

int enter_fullscreen(Engine& e, GameWindow& w) {
    PresentGeometry& g = e.presenter.geometry;
    // The plain client size is stored before the switch so that leave_fullscreen can give it back
    // instead of asking the window system.
    w.window->client_size(w.plain_width, w.plain_height);
    // Set before follow_monitor so that every later step sees the fullscreen state.
    g.fullscreen = true;
    follow_monitor(e);
    const platform::Monitor& monitor = e.windows.monitor;
    const bool mode_change = e.settings.display_mode_change;
    const int depth = e.windows.fullscreen_depth;
    std::vector<platform::DisplayMode> modes = e.platform->windows->display_modes(monitor.number);
    // The area is the desktop size when mode changes are off; otherwise fullscreen_area picks it
    // from the monitor's display modes.
    platform::DisplayMode area =
        fullscreen_area(modes, e.presenter.desktop_width, e.presenter.desktop_height,
                        w.logical_width, w.logical_height, depth, mode_change);
    g.area_width = area.width;
    g.area_height = area.height;
    // The picture is fitted into the area before the window switches, so presenting uses the new
    // size at once.
    e.presenter.compute_present_size(w.logical_width, w.logical_height, area.width, area.height,
                                     e.reporter);
    // Without mode changes the display keeps its resolution: the window only covers it, and no
    // mode of the display is needed.
    const bool offered =
        !mode_change || std::find(modes.begin(), modes.end(), area) != modes.end();
    const auto kind = mode_change ? platform::Fullscreen::DisplayMode : platform::Fullscreen::Desktop;
    // On failure the flag is reset before refit, so that fit_size takes the plain-window branch.
    // The message names the area when no display mode offers it; otherwise report 105210 is given.
    if (!offered || !w.window->set_fullscreen(kind, area)) {
        // Back to the plain window, which presents at its own size again.
        g.fullscreen = false;
        refit(e, w);
        if (!offered)
            e.reporter.message_box(
                "", format_message(
                        utf8_to_sjis("PC環境が %d x %d 解像度でのフルスクリーンに対応していません。"),
                        {int64_t(area.width), int64_t(area.height)}));
        else
            e.reporter.report(105210, false, nullptr);
        // Returning 0 means the mode did not change, so WINDOW does not mark the layer set
        // changed.
        return 0;
    }
    refit(e, w);
    centre_cursor(e, w);
    return 1;
}

void leave_fullscreen(Engine& e, GameWindow& w) {
    PresentGeometry& g = e.presenter.geometry;
    // The present size first returns to the logical size (1:1); fit_size below scales it to the
    // restored client.
    g.area_width = w.logical_width;
    g.area_height = w.logical_height;
    e.presenter.set_present_size(w.logical_width, w.logical_height, e.reporter);
    w.window->set_fullscreen(platform::Fullscreen::Off, {});
    // The frame's resizability comes back only when the engine is not quitting.
    if (!e.run.quit) w.window->set_resizable(e.windows.resizable);
    // The window comes back at its former size (maximized-window mode ends with fullscreen: then
    // at the picture's size). That size is given, not asked: the window system may still report
    // the fullscreen one.
    if (g.maximized) w.window->restore();
    // The logical size is used when no plain size was stored, or when leaving from maximized mode.
    // For example, logical 640x480 gives a 640x480 client.
    if (g.maximized || w.plain_width <= 0 || w.plain_height <= 0) {
        w.plain_width = w.logical_width;
        w.plain_height = w.logical_height;
    }
    w.window->set_client_size(w.plain_width, w.plain_height);
    // Both flags are cleared before follow_monitor and fit_size so that the plain branch runs.
    g.fullscreen = false;
    g.maximized = false;
    follow_monitor(e);
    fit_size(e, w, w.plain_width, w.plain_height);
    centre_cursor(e, w);
}

} // namespace

void repaint(Engine& e, GameWindow& w) {
    graphics::LayerRecord* root = layer_set_of(w);
    // A window that is hidden, has no layer set, or whose root is no longer flagged as a layer set
    // is blackened instead.
    if (!root || !w.shown || !root->layer_set) {
        e.presenter.blank(w);
        return;
    }
    // The display rectangle is inclusive and covers the whole root: a 640x480 root gives (0,0) to
    // (639,479).
    root->display = {0, 0, int64_t(root->width) - 1, int64_t(root->height) - 1};
    e.presenter.present_picture(w, e.workers.get());
    // The flag is set after presenting, so the next frame presents the picture once more.
    root->redraw = true;
}

void fit_size(Engine& e, GameWindow& w, int client_width, int client_height) {
    if (!w.window) return;
    // Sub-windows are never scaled: any other client size is set back to the logical size.
    if (w.number != 0) {
        if (client_width != w.logical_width || client_height != w.logical_height)
            w.window->set_client_size(w.logical_width, w.logical_height);
        return;
    }
    PresentGeometry& g = e.presenter.geometry;
    // A main window that the window system maximized by itself enters maximized mode here, which
    // saves the plain sizes.
    if (w.window->maximized() && !g.fullscreen) enter_maximized_mode(e);
    int pixel_width = 0, pixel_height = 0;
    if (g.maximized || g.fullscreen) {
        client_pixels(w, client_width, client_height, pixel_width, pixel_height);
        // The present size is recomputed only when the area in pixels changed.
        if (pixel_width != g.area_width || pixel_height != g.area_height) {
            g.area_width = pixel_width;
            g.area_height = pixel_height;
            e.presenter.compute_present_size(w.logical_width, w.logical_height, g.area_width,
                                             g.area_height, e.reporter);
        }
    } else {
        // In a plain window the client is clamped to the desktop and trimmed to the picture's
        // shape, with rounding. Example: logical 640x480 (ratio 1.333) and client 1000x600:
        // 1000/600 = 1.667 is above the ratio, so the width becomes int(600*1.333+0.5) = 800,
        // giving 800x600.
        double ratio = w.logical_height > 0 ? double(w.logical_width) / w.logical_height : 1.0;
        int cw = std::min(client_width, e.presenter.desktop_width);
        int ch = std::min(client_height, e.presenter.desktop_height);
        if (ch > 0 && cw / double(ch) <= ratio)
            ch = int(cw / ratio + 0.5);
        else
            cw = int(ch * ratio + 0.5);
        // A degenerate size changes nothing and skips the repaint.
        if (cw <= 0 || ch <= 0) return;
        client_pixels(w, cw, ch, pixel_width, pixel_height);
        // The window is resized only when the fitted size differs from the reported one.
        if (cw != client_width || ch != client_height) w.window->set_client_size(cw, ch);
        e.presenter.fill_client(w.logical_width, w.logical_height, pixel_width, pixel_height,
                                e.reporter);
    }
    repaint(e, w);
}

void refit(Engine& e, GameWindow& w) {
    if (!w.window) return;
    int width = 0, height = 0;
    w.window->client_size(width, height);
    fit_size(e, w, width, height);
}

void enter_maximized_mode(Engine& e) {
    PresentGeometry& g = e.presenter.geometry;
    // Sizes are saved once per entry; a second entry, or one during fullscreen, would overwrite
    // the saved plain sizes.
    if (g.maximized || g.fullscreen) return;
    g.maximized = true;
    g.saved_present_width = g.present_width;
    g.saved_present_height = g.present_height;
    g.saved_area_width = g.area_width;
    g.saved_area_height = g.area_height;
}

void leave_maximized_mode(Engine& e) {
    PresentGeometry& g = e.presenter.geometry;
    // restoring is cleared even when the mode is not active, which ends any restore that
    // restore_window began.
    e.windows.restoring = false;
    if (!g.maximized) return;
    g.maximized = false;
    g.area_width = g.saved_area_width;
    g.area_height = g.saved_area_height;
    e.presenter.set_present_size(g.saved_present_width, g.saved_present_height, e.reporter);
    g.saved_present_width = g.saved_present_height = g.saved_area_width = g.saved_area_height = 0;
}

void maximize_window(Engine& e, GameWindow& w) {
    // The request is recorded as the window number plus one (window 0 gives 1), before the checks
    // that may refuse it.
    e.windows.maximize_requested = w.number + 1;
    if (!w.maximize_allowed || !w.window) return;
    if (w.number == 0) {
        if (e.presenter.geometry.fullscreen) return;
        // Only a window with a sizing frame can be maximized.
        w.window->set_resizable(true);
        enter_maximized_mode(e);
    }
    w.window->maximize();
    refit(e, w);
}

void restore_window(Engine& e, GameWindow& w) {
    if (!w.window) return;
    const bool minimized = w.window->minimized();
    // restoring is set only for a main window that is neither minimized nor fullscreen. Restoring
    // a minimized window therefore leaves maximized mode in place unless restoring was already
    // set.
    if (w.number == 0 && !minimized && !e.presenter.geometry.fullscreen) {
        w.window->set_resizable(e.windows.resizable);
        e.windows.restoring = true;
    }
    w.window->restore();
    if (e.windows.restoring) leave_maximized_mode(e);
    refit(e, w);
}

bool on_click_mask(Engine& e, const GameWindow& w, int x, int y) {
    const graphics::LayerRecord* root = layer_set_of(e.windows.main());
    // The mask is looked up by its stored path on each test, so a missing layer makes the test
    // false.
    ObjectNode* mask = w.click_mask.empty() ? nullptr : e.layers.find(w.click_mask, NodeKind::Either);
    // The main window's layer set bounds the test, even for a sub-window.
    if (!root || !mask || !w.window) return false;
    // The window's pixel in logical pixels: window 0's through the present geometry.
    int64_t lx = x, ly = y;
    const PresentGeometry& g = e.presenter.geometry;
    if (w.number == 0 && g.present_width > 0 && g.present_height > 0) {
        // Example: logical 640x480 presented at 1280x960 with offset (0,0) maps window pixel
        // (200,100) to (100,50). Points in the border give negative values, which fail the check
        // below.
        lx = (lx - g.offset_x) * w.logical_width / g.present_width;
        ly = (ly - g.offset_y) * w.logical_height / g.present_height;
    } else {
        int pixel_width = 0, pixel_height = 0;
        w.window->pixel_size(pixel_width, pixel_height);
        if (pixel_width > 0 && pixel_height > 0) {
            lx = lx * w.logical_width / pixel_width;
            ly = ly * w.logical_height / pixel_height;
        }
    }
    if (lx < 0 || ly < 0 || lx >= root->width || ly >= root->height) return false;
    // The mask's place: its position and those of every group above it.
    for (const ObjectNode* n = mask; n && n->parent; n = n->parent)
        if (const graphics::LayerRecord* layer = graphics::layer_of(*n)) {
            // The loop stops before the root node, which has no parent, so the root's own offset
            // is not subtracted.
            lx -= layer->x;
            ly -= layer->y;
        }
    const Surface picture = graphics::layer_of(*mask) ? graphics::layer_of(*mask)->picture() : Surface{};
    if (lx < 0 || ly < 0 || lx >= picture.width || ly >= picture.height) return false;
    // The top byte is ignored: a pixel counts when any of its low three bytes is non-zero.
    return (picture.row32(int(ly))[lx] & 0xFFFFFF) != 0;
}

int set_fullscreen(Engine& e, bool on) {
    GameWindow& w = e.windows.main();
    // Asking for the mode already in force returns 0 and changes nothing.
    if (!w.window || on == e.presenter.geometry.fullscreen) return 0;
    if (on) return enter_fullscreen(e, w);
    leave_fullscreen(e, w);
    return 1;
}

int find_monitor(Engine& e, GameWindow& w) {
    if (!w.window) return 0;
    // The monitor is stored in e.windows, where follow_monitor and centre_cursor read it.
    e.windows.monitor = w.window->monitor();
    return e.windows.monitor.number;
}

void follow_monitor(Engine& e) {
    find_monitor(e, e.windows.main());
    const platform::DisplayMode& mode = e.windows.monitor.mode;
    // A monitor that reports no resolution leaves the desktop size as it was.
    if (mode.width <= 0 || mode.height <= 0) return;
    e.presenter.desktop_width = mode.width;
    e.presenter.desktop_height = mode.height;
}

std::filesystem::path window_memory_file(const Engine& e) {
    char name[32];
    // The name holds a hash of the game folder path in eight hex digits, so each game folder has
    // its own file.
    std::snprintf(name, sizeof name, "window-%08x", murmur2(e.paths.game_folder.string()));
    return std::filesystem::path(platform::configuration_folder()) / "qelmar" / name;
}

void restore_window_size(Engine& e) {
    GameWindow& w = e.windows.main();
    const std::filesystem::path file = window_memory_file(e);
    std::error_code ec;
    std::vector<uint8_t> bytes;
    // The read is skipped when there is no window, when the size cannot be read (ec is set), when
    // the file exceeds the limit, or when reading fails.
    if (!w.window || std::filesystem::file_size(file, ec) > kMaxWindowMemoryFile || ec ||
        !resources::read_file(file, bytes))
        return;
    auto memory = parse_window_memory({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // A memory kept for another logical size is ignored.
    if (!memory || memory->logical_width != w.logical_width ||
        memory->logical_height != w.logical_height)
        return;
    w.window->set_client_size(memory->client_width, memory->client_height);
    // refit then fits the kept size to the picture's shape and to the desktop.
    refit(e, w);
}

void remember_window_size(Engine& e) {
    GameWindow& w = e.windows.main();
    const PresentGeometry& g = e.presenter.geometry;
    if (!w.window || g.fullscreen || g.maximized || w.window->minimized()) return;
    WindowMemory memory{w.logical_width, w.logical_height, 0, 0};
    w.window->client_size(memory.client_width, memory.client_height);
    if (memory.client_width <= 0 || memory.client_height <= 0) return;
    const std::filesystem::path file = window_memory_file(e);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    platform::write_file_atomically(file, format_window_memory(memory));
}

} // namespace qelmar::display
