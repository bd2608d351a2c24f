// WINDOW, WINDOWHIDE, WINDOWGET and SCREEN: the game windows and the screen as the scripts see
// them.
#include <algorithm>

#include "common/sjis.h"
#include "display/commands/display_commands.h"
#include "display/commands/window_modes.h"
#include "engine/engine.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::display {
namespace {

using format::Command;
using graphics::LayerRecord;
using script::ParameterArea;

constexpr size_t kTitleField = 262; // bytes of a title, without its terminator
constexpr int kNewWindowSize = 128;

// The argument's name in the command's definition (for reports).
std::string argument_name(Engine& e, Command command, int slot) {
    const auto& def = e.script.command(command);
    return size_t(slot) < def.arguments.size() ? def.arguments[size_t(slot)].name : "";
}

// A value out of range: 101310 with the command, the argument and the value.
int report_range(Engine& e, Command command, int slot) {
    return script::report_here(e.script, 101310,
                               {e.script.command(command).name, argument_name(e, command, slot),
                                e.script.params.number(slot)});
}

// The layer a name parameter gives (a layer set is a group; a shape or a click mask may be any
// layer). nullptr after a report: 100242 for a space in the name, 101250 when there is no such
// layer.
ObjectNode* named_layer(Engine& e, int slot, std::string& path, NodeKind kind = NodeKind::Either) {
    ResolvedPath r = resolve_object_path(e.script.params.text(slot), e.layers.folder, false);
    path = r.path;
    if (r.space_error) {
        script::report_here(e.script, 100242, {r.path});
        return nullptr;
    }
    ObjectNode* node = e.layers.find(r.path, kind);
    if (!node) script::report_here(e.script, 101250, {r.path});
    return node;
}

void set_title(GameWindow& w, const std::string& title) {
    w.title = title.empty() ? " " : std::string(sjis_cut(title, kTitleField));
    if (w.window) w.window->set_title(sjis_to_utf8(w.title));
}

// A sub-window made for the first WINDOW that names it: at (0, 0), shown, black until it is given
// a layer set.
bool create_window(Engine& e, GameWindow& w, const std::string& title) {
    platform::WindowParams params;
    params.title_utf8 = sjis_to_utf8(title.empty() ? " " : title);
    params.width = w.logical_width;
    params.height = w.logical_height;
    params.centred = false;
    params.visible = w.number > 0;
    params.high_density = e.options.high_density;
    w.window = e.platform->windows->create_window(params);
    if (!w.window) return false;
    w.x = w.y = 0;
    w.shown = w.number > 0;
    w.opacity = 256;
    w.close_mode = CloseMode::Confirm;
    w.minimize_allowed = true;
    w.maximize_allowed = w.number == 0;
    w.maximize_box = true;
    w.presented = false;
    w.creation_state = 1;
    e.presenter.blank(w);
    return true;
}

// The new logical size of a window: the window is resized so that its client area shows the
// picture 1:1 (the main window then presents at that size).
void set_logical_size(Engine& e, GameWindow& w, int width, int height) {
    if (width == w.logical_width && height == w.logical_height) return;
    w.logical_width = width;
    w.logical_height = height;
    if (w.number == 0) {
        e.script.window_width = width;
        e.script.window_height = height;
    }
    w.window->set_client_size(width, height);
    refit(e, w);
}

// VIEWWIDTH and VIEWHEIGHT: a client size of the picture's shape, at most the desktop's size.
void set_view_size(Engine& e, GameWindow& w, const ParameterArea& p) {
    if (w.logical_width <= 0 || w.logical_height <= 0) return;
    if (p.given(9)) {
        int64_t width = std::min<int64_t>(int32_t(p.low32(9)), e.presenter.desktop_width);
        w.window->set_client_size(int(width), int(width * w.logical_height / w.logical_width));
        refit(e, w);
    }
    if (p.given(10)) {
        int64_t height = std::min<int64_t>(int32_t(p.low32(10)), e.presenter.desktop_height);
        w.window->set_client_size(int(height * w.logical_width / w.logical_height), int(height));
        refit(e, w);
    }
}

// LAYERSET: the window shows another layer set.
int set_layer_set(Engine& e, GameWindow& w) {
    if (LayerRecord* previous = w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr)
        previous->layer_set = false;
    std::string path;
    ObjectNode* node = named_layer(e, 21, path, NodeKind::Group);
    if (!node) return -1;
    show_layer_set(w, node);
    e.layers.apply_pending_attributes(*node);
    const LayerRecord* root = graphics::layer_of(*node);
    if (!root || root->width == 0 || root->height == 0) {
        e.reporter.message_box(
            "", utf8_to_sjis("サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。"));
        show_layer_set(w, nullptr);
        e.run.quit = 1;
        return -1;
    }
    return 0;
}

// MINIMIZE: 1 minimizes the window and hides it, 0 brings it back.
void set_minimized(Engine& e, GameWindow& w, int64_t value) {
    if (value == 1) {
        w.window->minimize();
        w.window->hide();
    } else if (value == 0) {
        if (w.window->minimized()) w.window->restore();
        e.presenter.geometry.maximized = false;
        e.windows.restoring = false;
        repaint(e, w);
    }
}

// RESIZE: whether the player may resize the window by its frame.
void set_resizable(Engine& e, GameWindow& w, bool resizable) {
    if (resizable == e.windows.resizable) return;
    e.windows.resizable = resizable;
    if (e.presenter.geometry.fullscreen) return;
    w.window->set_resizable(resizable);
    if (w.number == 0 && resizable) {
        TrackLimits limits = track_limits(w.logical_width, w.logical_height,
                                          e.presenter.desktop_width, e.presenter.desktop_height);
        w.window->set_size_limits(limits.min_width, limits.min_height, limits.max_width,
                                  limits.max_height);
    }
}

// WINDOW: creates, configures and shows a game window; the arguments act in a fixed order.
int window_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::Window) != 0) return -1;
    const ParameterArea& p = e.script.params;
    GameWindow& w = e.windows.windows[size_t(p.low32(0) & 3)];
    PresentGeometry& g = e.presenter.geometry;
    const bool plain = !g.fullscreen && !g.maximized;
    const bool size_given = plain && (p.given(7) || p.given(8));
    const bool exists = w.window && w.creation_state == 1;
    if (exists && plain) set_view_size(e, w, p);
    if (exists && size_given)
        set_logical_size(e, w, p.given(7) ? int32_t(p.low32(7)) : w.logical_width,
                         p.given(8) ? int32_t(p.low32(8)) : w.logical_height);
    if (!exists) {
        w.logical_width = size_given && p.given(7) ? int32_t(p.low32(7)) : kNewWindowSize;
        w.logical_height = size_given && p.given(8) ? int32_t(p.low32(8)) : kNewWindowSize;
        if (!p.given(1))
            return script::report_here(e.script, 101320, {e.script.command(Command::Window).name});
        if (!create_window(e, w, p.text(1))) {
            e.reporter.message_box(utf8_to_sjis("エラー"),
                                   utf8_to_sjis("ウィンドウが生成できませんでした。"));
            return -1;
        }
    }
    if (p.given(1)) set_title(w, p.text(1));
    if (p.given(2)) {
        w.opacity = int32_t(p.low32(2));
        w.window->set_opacity(std::clamp(w.opacity, 0, 256) / 256.0);
    }
    if (p.given(3)) {
        bool shown = int32_t(p.low32(3)) >= 1;
        if (shown != w.shown) shown ? w.window->show() : w.window->hide();
        w.shown = shown;
    }
    if (p.given(4)) w.x = int32_t(p.low32(4));
    if (p.given(5)) w.y = int32_t(p.low32(5));
    if (p.given(4) || p.given(5)) w.window->set_position(w.x, w.y);
    if (p.given(6)) {
        int32_t order = int32_t(p.low32(6));
        if (order == 3 && w.number == 0) return report_range(e, Command::Window, 6);
        // Only "topmost" has a counterpart in the window system; the other orders leave it.
        w.window->set_always_on_top(order == 1);
    }
    if (p.given(16)) w.maximize_allowed = uint8_t(p.number(16)) != 0;
    if (p.given(17)) w.minimize_allowed = uint8_t(p.number(17)) != 0;
    if (p.given(18)) {
        int32_t mode = int32_t(p.low32(18));
        if (w.number == 0 && (mode < 0 || mode > 2)) return report_range(e, Command::Window, 18);
        w.close_mode = CloseMode(uint8_t(mode));
    }
    if (p.given(19) && int32_t(p.low32(19)) > 0) w.window->flash();
    if (p.given(21) && set_layer_set(e, w) != 0) return -1;
    // Menus are not built yet: the menu set is only kept.
    if (p.given(22)) w.menu_set = p.text(22);
    if (p.given(23)) {
        std::string path;
        ObjectNode* node = named_layer(e, 23, path);
        if (!node) return -1;
        const LayerRecord* layer = graphics::layer_of(*node);
        if (!layer || set_window_shape(e.windows.main(), layer->picture()) != 0) return 0;
    }
    if (p.given(24)) {
        if (!named_layer(e, 24, w.click_mask)) return -1;
        w.window->set_drag_test(
            [&e, &w](int x, int y) { return on_click_mask(e, w, x, y); });
    }
    if (p.given(12) && !g.fullscreen) w.maximize_box = int32_t(p.low32(12)) == 1;
    if (p.given(11) && int32_t(p.low32(11)) == 1) w.window->raise();
    if (p.given(13) && w.number == 0 && set_fullscreen(e, int32_t(p.low32(13)) == 1) == 1)
        if (w.layer_set) graphics::Layers::mark_layer_changed(*w.layer_set);
    if (p.given(14)) set_minimized(e, w, int32_t(p.low32(14)));
    if (p.given(15)) {
        if (g.maximized) {
            restore_window(e, w);
            e.shell.redraw_all_countdown = 1;
        } else {
            maximize_window(e, w);
        }
    }
    if (p.given(25)) set_resizable(e, w, int32_t(p.low32(25)) != 0);
    return 0;
}

// WINDOWHIDE: hides a sub-window; the main window cannot be hidden.
int window_hide_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::WindowHide) != 0) return -1;
    const ParameterArea& p = e.script.params;
    const int n = int(p.low32(0) & 3);
    if (n == 0)
        return script::report_here(e.script, 101330,
                                   {e.script.command(Command::WindowHide).name,
                                    argument_name(e, Command::WindowHide, 0), p.number(0)});
    if (GameWindow& w = e.windows.windows[size_t(n)]; w.window) w.window->hide();
    return 0;
}

// WINDOWGET: one property of a window; the first selector given is read.
int window_get_command(Engine& e) {
    script::Runtime& rt = e.script;
    if (script::fetch_parameters(rt, Command::WindowGet) != 0) return -1;
    const ParameterArea& p = rt.params;
    GameWindow& w = e.windows.windows[size_t(p.low32(0) & 3)];
    const script::ResultElement result = script::result_element(rt, 1);
    if (!w.window || w.creation_state != 1) {
        script::store_missing(rt, result);
        return 0;
    }
    static constexpr int kSelectors[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 14, 17};
    const int* chosen = std::find_if(std::begin(kSelectors), std::end(kSelectors),
                                     [&](int slot) { return p.given(slot); });
    if (chosen == std::end(kSelectors)) return 0;
    const PresentGeometry& g = e.presenter.geometry;
    int64_t value = 0;
    int width = 0, height = 0;
    switch (*chosen) {
    case 2: value = 1; break;
    case 3: value = w.opacity; break;
    case 4: value = w.shown; break;
    case 5: value = w.active; break;
    case 6: return script::store_text(rt, result, w.title);
    case 7:
    case 8:
        w.window->position(w.x, w.y);
        value = *chosen == 7 ? w.x : w.y;
        break;
    case 10: value = w.logical_width; break;
    case 11: value = w.logical_height; break;
    case 12:
    case 13:
        w.window->client_size(width, height);
        value = *chosen == 12 ? width : height;
        break;
    case 15: value = g.fullscreen; break;
    case 16: value = g.maximized; break;
    case 14: value = find_monitor(e, w); break;
    case 17: value = w.window->minimized(); break;
    }
    return script::store_number(rt, result, value);
}

// SCREEN: the screen saver, running in the background, the main window's logical size and the
// four play clocks.
int screen_command(Engine& e) {
    if (script::fetch_parameters(e.script, Command::Screen) != 0) return -1;
    const ParameterArea& p = e.script.params;
    GameWindow& main = e.windows.main();
    if (p.given(0)) {
        e.windows.screen_saver_blocked = uint8_t(p.number(0)) != 0;
        e.platform->windows->allow_screen_saver(!e.windows.screen_saver_blocked ||
                                                e.shell.screensaver);
    }
    if (p.given(1) && main.active) e.run.background_mode = uint8_t(p.number(1)) != 0;
    const int32_t width = int32_t(p.low32(2)), height = int32_t(p.low32(3));
    if (p.given(2) && p.given(3) && width > 0 && height > 0) {
        main.logical_width = width;
        main.logical_height = height;
        e.script.window_width = width;
        e.script.window_height = height;
        // The layer set shown takes the new size (its picture starts blank).
        if (LayerRecord* root = main.layer_set ? graphics::layer_of(*main.layer_set) : nullptr) {
            graphics::BufferError error = graphics::allocate_layer_buffer(root->pixels, width, height);
            if (error != graphics::BufferError::None) {
                auto position = script::current_position(e.script);
                graphics::report_buffer_error(e.reporter, position ? &*position : nullptr, error,
                                              width, height, true);
                return -1;
            }
            root->width = width;
            root->height = height;
            root->full_redraw = true;
            graphics::Layers::mark_layer_changed(*main.layer_set);
        }
        PresentGeometry& g = e.presenter.geometry;
        if (g.fullscreen || g.maximized) {
            e.presenter.compute_present_size(width, height, g.area_width, g.area_height,
                                             e.reporter);
            e.presenter.blank(main);
        } else {
            g.area_width = width;
            g.area_height = height;
            e.presenter.set_present_size(width, height, e.reporter);
        }
    }
    engine::Shell& s = e.shell;
    for (size_t k = 0; k < 4; ++k) {
        if (!p.given(4 + int(k))) continue;
        const bool running = p.low32(4 + int(k)) != 0;
        const uint32_t now = e.clock->now();
        if (s.play_clock_running[k] && !running) {
            s.play_clock_stop[k] = now;
        } else if (!s.play_clock_running[k] && running) {
            s.play_clock_base[k] += now - s.play_clock_stop[k];
            s.play_clock_stop[k] = 0;
        }
        s.play_clock_running[k] = running;
    }
    return 0;
}

} // namespace

void bind_window_commands(script::CommandTable& table) {
    table.bind(Command::Window, window_command);
    table.bind(Command::WindowHide, window_hide_command);
    table.bind(Command::WindowGet, window_get_command);
    table.bind(Command::Screen, screen_command);
}

} // namespace qelmar::display
