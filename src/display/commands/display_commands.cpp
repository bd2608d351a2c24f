/*
 * Connects the window system to the engine. Events drained from the platform queue go to
 * handle_event, which updates the GameWindow records, the window-event values the script reads,
 * the dropped-file list and the input recorder. The file also binds the FRAMERATE command and the
 * window system variables. Each frame, events are pumped (which also updates the pause state),
 * each shown window whose root layer needs a redraw is composed, and then every window is
 * presented and the layers' change state is reset. request_close posts a Close event marked with
 * close_reason 2, and handle_event destroys that window directly.
 */
#include "display/commands/display_commands.h"

#include <algorithm>
#include <filesystem>

#include "common/sjis.h"
#include "display/commands/window_modes.h"
#include "engine/engine.h"
#include "graphics/composition.h"
#include "input/input_codes.h"
#include "script/report.h"

namespace qelmar::display {
namespace {

using format::Command;
using format::SystemVariable;
using graphics::LayerRecord;

// Dropped paths beyond this count are ignored.
constexpr size_t kMaxDroppedFiles = 65536;
// Longer paths are cut by sjis_cut at a character boundary, so a double-byte character is never
// split.
constexpr size_t kDroppedPathField = 520; // bytes of a dropped path, without its terminator

// FRAMERATE: the frame rate (a rate of 0 or below cannot pace frames) and frame skipping.
int framerate(Engine& e) {
    if (script::fetch_parameters(e.script, Command::FrameRate) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    if (p.given(0)) {
        // Only the low 32 bits are used, read as signed, so 0xFFFFFFFF becomes -1 and is rejected
        // below.
        int64_t rate = int32_t(p.low32(0));
        if (rate <= 0) {
            const auto& def = e.script.command(Command::FrameRate);
            std::string name = def.arguments.empty() ? "" : def.arguments[0].name;
            // Report 101010 receives the command name, the first argument's name (empty when none
            // is defined), the value given and the lowest allowed rate, 1.
            return script::report_here(e.script, 101010, {def.name, name, rate, int64_t(1)});
        }
        // Here rate lies between 1 and 2^31-1, so the cast to uint32_t cannot wrap.
        e.pacing.set_rate(uint32_t(rate), e.clock->now());
    }
    if (p.given(1)) e.pacing.set_skip_permitted(p.low32(1));
    return 0;
}

LayerRecord* layer_set_of(const GameWindow& w) {
    return w.layer_set ? graphics::layer_of(*w.layer_set) : nullptr;
}

// The window is gone: for the main window (or any window not closing alone) the loop ends.
void destroy_window(Engine& e, GameWindow& w) {
    // -1 marks the window as gone; resetting the handle releases the platform window.
    w.creation_state = -1;
    w.window.reset();
    // Only a secondary window in CloseAlone mode disappears without stopping the loop.
    if (w.number == 0 || w.close_mode != CloseMode::CloseAlone) e.run.running = false;
}

// The user asked to close a window: what happens depends on its close mode. False when nothing
// happened (the user answered No).
bool user_close(Engine& e, GameWindow& w) {
    switch (w.close_mode) {
    case CloseMode::Report:
        // The script side reads the request (window number + 1) and decides.
        e.windows.close_requested = w.number + 1;
        break;
    case CloseMode::Confirm: {
        auto answer = e.platform->dialogs->message_box(
            sjis_to_utf8(w.title), "終了します。よろしいですか？", platform::Buttons::YesNo,
            platform::Icon::Information, platform::Answer::Yes);
        // Any other answer leaves the window open and the quit flag untouched.
        if (answer != platform::Answer::Yes) return false;
        e.run.quit = 1;
        destroy_window(e, w);
        break;
    }
    case CloseMode::End:
        e.run.quit = 1;
        destroy_window(e, w);
        break;
    case CloseMode::CloseAlone:
        destroy_window(e, w);
        break;
    }
    return true;
}

// Dropped files in the engine's form: Shift-JIS with backslashes, folders ending in one.
void collect_dropped_files(Engine& e, const std::vector<std::string>& paths) {
    std::vector<std::string>& files = e.windows.dropped_files;
    files.clear();
    for (size_t i = 0; i < paths.size() && i < kMaxDroppedFiles; ++i) {
        std::string file = utf8_to_sjis(paths[i]);
        // Stepping by whole characters tests only single and lead bytes, never a trail byte.
        for (size_t k = 0; k < file.size(); k += sjis_char_len(file, k))
            if (file[k] == '/') file[k] = '\\';
        std::error_code ec;
        // The directory test uses the original UTF-8 path, the name the filesystem knows; an error
        // leaves the result false.
        if (std::filesystem::is_directory(std::filesystem::path(paths[i]), ec) &&
            (file.empty() || file.back() != '\\'))
            file += '\\';
        files.emplace_back(sjis_cut(file, kDroppedPathField));
    }
}

// The mouse in the window's logical pixels.
void track_mouse(Engine& e, GameWindow& w, int x, int y) {
    if (w.number != 0) {
        w.mouse_x = x;
        w.mouse_y = y;
        return;
    }
    const PresentGeometry& g = e.presenter.geometry;
    // Clamping to 1 avoids a division by zero when the presented size is still 0.
    int pw = std::max(g.present_width, 1), ph = std::max(g.present_height, 1);
    // Maps the presented rectangle to logical pixels. With offset 80, present width 1280 and
    // logical width 640, x = 720 gives (720-80)*640/1280 = 320. The 64-bit product keeps the
    // multiplication from overflowing.
    w.mouse_x = int(int64_t(x - g.offset_x) * w.logical_width / pw);
    w.mouse_y = int(int64_t(y - g.offset_y) * w.logical_height / ph);
}

// The window procedure: what an event of the window system does to the engine.
void handle_event(Engine& e, platform::Event& ev) {
    using platform::EventKind;
    // A negative id comes from request_close when the main window has no platform window, and is
    // routed to the main window. Events for unknown ids are dropped.
    GameWindow* w = ev.window < 0 ? &e.windows.main() : e.windows.find(ev.window);
    if (!w) return;
    const int raised = w->number + 1;
    // Input events count for the frame step whose input snapshot comes next.
    uint64_t input_frame = e.shell.loop_counter + 1;
    switch (ev.kind) {
    case EventKind::Close:
        // close_reason 2 is set by request_close, so a close started by the engine skips the close
        // mode and its confirmation dialog.
        if (ev.window < 0 || w->close_reason == 2) destroy_window(e, *w);
        // A recording keeps the main window's close when it took effect.
        else if (user_close(e, *w) && w->number == 0) e.input.window_event(ev, input_frame);
        break;
    case EventKind::Activate:
    case EventKind::Deactivate:
        w->active = ev.kind == EventKind::Activate;
        repaint(e, *w);
        break;
    case EventKind::Paint:
        repaint(e, *w);
        break;
    case EventKind::Move:
        w->x = ev.x;
        w->y = ev.y;
        if (w->number == 0) follow_monitor(e);
        break;
    case EventKind::Size:
        fit_size(e, *w, ev.x, ev.y);
        break;
    case EventKind::Maximize:
        // Recorded even when maximising is refused, so the script still sees the request.
        e.windows.maximize_requested = raised;
        if (!w->maximize_allowed)
            w->window->restore();
        else if (w->number == 0)
            enter_maximized_mode(e);
        break;
    case EventKind::Minimize:
        e.windows.minimize_requested = raised;
        if (!w->minimize_allowed) w->window->restore();
        break;
    case EventKind::Restore:
        if (w->number == 0) leave_maximized_mode(e);
        break;
    case EventKind::DropFiles:
        collect_dropped_files(e, ev.files);
        break;
    case EventKind::MouseMove:
        track_mouse(e, *w, ev.x, ev.y);
        e.input.window_event(ev, input_frame);
        break;
    case EventKind::KeyDown:
        e.input.window_event(ev, input_frame);
        // Alt+Enter switches the main window between fullscreen and a plain window.
        if (e.options.alt_enter && ev.key == input::vk::Return && e.input.keyboard()[input::vk::Menu] &&
            !e.input.keyboard()[input::vk::Control] &&
            set_fullscreen(e, !e.presenter.geometry.fullscreen) == 1)
            if (GameWindow& main = e.windows.main(); main.layer_set)
                graphics::Layers::mark_layer_changed(*main.layer_set);
        break;
    default: // key releases, buttons, the wheel, typed text
        e.input.window_event(ev, input_frame);
        break;
    }
}

// A window event value (117 to 120): window number + 1 of the last window that raised it.
template <int GameWindows::*Field> void bind_window_event(script::SystemVariables& v, int32_t n) {
    v.bind(
        n,
        [](Engine& e, const script::SystemAccess&, int64_t& out) {
            out = e.windows.*Field;
            return true;
        },
        [](Engine& e, const script::SystemAccess&, int64_t value) {
            e.windows.*Field = int(value);
        });
}

void bind_window_variables(script::SystemVariables& v) {
    using A = const script::SystemAccess&;
    v.bind(SystemVariable::DropFile, [](Engine& e, A a, std::string& out) {
        const auto& files = e.windows.dropped_files;
        // One unsigned comparison rejects both negative and past-the-end indexes. Returning false
        // signals a failed read after 107010 is reported.
        if (a.index() < 0 || uint64_t(a.index()) >= files.size()) {
            script::report_here(e.script, 107010);
            return false;
        }
        out = files[size_t(a.index())];
        return true;
    });
    v.bind(
        SystemVariable::DropCount,
        [](Engine& e, A, int64_t& out) {
            out = int64_t(e.windows.dropped_files.size());
            return true;
        },
        // Setting the count only shortens the list of dropped files.
        [](Engine& e, A, int64_t value) {
            // Negative values and values at or above the current count are ignored; 0 clears the
            // list.
            if (value >= 0 && uint64_t(value) < e.windows.dropped_files.size())
                e.windows.dropped_files.resize(size_t(value));
        });
    bind_window_event<&GameWindows::maximize_requested>(v, SystemVariable::WindowEvent1);
    bind_window_event<&GameWindows::minimize_requested>(v, SystemVariable::WindowEvent2);
    bind_window_event<&GameWindows::close_requested>(v, SystemVariable::WindowEvent3);
    bind_window_event<&GameWindows::caption_double_clicked>(v, SystemVariable::WindowEvent4);
    v.bind(
        SystemVariable::MenuCommand,
        [](Engine& e, A, int64_t& out) {
            out = int64_t(e.windows.menu_command);
            return true;
        },
        [](Engine& e, A, int64_t value) { e.windows.menu_command = uint64_t(value); });
}

} // namespace

void bind_display(script::CommandTable& table, script::SystemVariables& variables) {
    table.bind(Command::FrameRate, framerate);
    bind_window_commands(table);
    bind_window_variables(variables);
}

void pump_events(Engine& e) {
    platform::Event ev;
    while (e.run.running && e.platform->windows->poll_event(ev)) handle_event(e, ev);
    update_pause(e);
}

void update_pause(Engine& e) {
    RunState& run = e.run;
    // In background mode the engine never counts as paused.
    if (run.background_mode) {
        run.paused = false;
        return;
    }
    const bool active = e.windows.main().active;
    uint32_t& start = e.windows.pause_start;
    if (!active && !run.paused) {
        run.paused = true;
        start = e.clock->now();
    } else if (active && run.paused) {
        // The play clocks stood still while the engine was paused.
        uint32_t paused_for = e.clock->now() - start;
        engine::Shell& s = e.shell;
        for (size_t k = 0; k < s.play_clock_base.size(); ++k)
            if (s.play_clock_running[k]) s.play_clock_base[k] += paused_for;
        run.paused = false;
        start = 0;
    }
}

void pump_close_events(Engine& e) {
    platform::Event ev;
    while (e.run.running && e.platform->windows->poll_close_event(ev)) handle_event(e, ev);
}

void request_close(Engine& e) {
    e.run.quit = 1;
    GameWindow& main = e.windows.main();
    // Marks the close as started by the engine, so handle_event destroys the window without
    // consulting its close mode.
    main.close_reason = 2;
    platform::Event ev;
    ev.kind = platform::EventKind::Close;
    // -1 when the main window has no platform window; handle_event routes a negative id to the
    // main window.
    ev.window = main.window ? main.window->id() : -1;
    e.platform->windows->post(ev);
}

int compose_windows(Engine& e) {
    graphics::Composer composer(e.layers, *e.pixels, e.workers.get());
    for (GameWindow& w : e.windows.windows) {
        LayerRecord* root = layer_set_of(w);
        // Skips hidden windows, windows without a layer set, and root layers that are invisible or
        // have nothing to redraw.
        if (!w.shown || !root || !root->visible || !root->redraw) continue;
        graphics::CompositionError error;
        if (composer.compose(*w.layer_set, false, error) != 0) {
            // A composition failure is reported as fatal, and the remaining windows are not
            // composed.
            e.reporter.report(error.code, true, nullptr, error.args);
            return -1;
        }
        w.presented = true;
    }
    return 0;
}

void present_windows(Engine& e) {
    for (GameWindow& w : e.windows.windows) e.presenter.present_window(w, e.workers.get());
    // Cleared only after every window has been presented, so each window sees the frame's changes.
    e.layers.reset_change_state();
}

} // namespace qelmar::display
