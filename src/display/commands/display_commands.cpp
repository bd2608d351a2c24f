#include "display/commands/display_commands.h"

#include "common/sjis.h"
#include "engine/engine.h"
#include "script/report.h"

namespace qelmar::display {
namespace {

using format::Command;
using format::SystemVariable;

// FRAMERATE: the frame rate (a rate of 0 or below cannot pace frames) and frame skipping.
int framerate(Engine& e) {
    if (script::fetch_parameters(e.script, Command::FrameRate) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    if (p.given(0)) {
        int64_t rate = int32_t(p.low32(0));
        if (rate <= 0) {
            const auto& def = e.script.command(Command::FrameRate);
            std::string name = def.arguments.empty() ? "" : def.arguments[0].name;
            return script::report_here(e.script, 101010, {def.name, name, rate, int64_t(1)});
        }
        e.pacing.set_rate(uint32_t(rate), e.clock->now());
    }
    if (p.given(1)) e.pacing.set_skip_permitted(p.low32(1));
    return 0;
}

// The window is gone: for the main window (or any window not closing alone) the loop ends.
void destroy_window(Engine& e, GameWindow& w) {
    w.creation_state = -1;
    w.window.reset();
    if (w.number == 0 || w.close_mode != CloseMode::CloseAlone) e.run.running = false;
}

// The user asked to close a window: what happens depends on its close mode.
void user_close(Engine& e, GameWindow& w) {
    switch (w.close_mode) {
    case CloseMode::Report:
        // The script side reads the request (window number + 1) and decides.
        e.windows.close_requested = w.number + 1;
        break;
    case CloseMode::Confirm: {
        auto answer = e.platform->dialogs->message_box(
            sjis_to_utf8(w.title), "終了します。よろしいですか？", platform::Buttons::YesNo,
            platform::Icon::Information, platform::Answer::Yes);
        if (answer != platform::Answer::Yes) break;
        e.run.quit = 1;
        destroy_window(e, w);
        break;
    }
    case CloseMode::End:
        e.run.quit = 1;
        destroy_window(e, w);
        break;
    case CloseMode::CloseAlone: destroy_window(e, w); break;
    }
}

void handle_event(Engine& e, platform::Event& ev) {
    GameWindow* w = ev.window < 0 ? &e.windows.main() : e.windows.find(ev.window);
    if (!w) return;
    switch (ev.kind) {
    case platform::EventKind::Close:
        if (ev.window < 0 || w->close_reason == 2) destroy_window(e, *w);
        else user_close(e, *w);
        break;
    case platform::EventKind::Activate: w->active = true; break;
    case platform::EventKind::Deactivate: w->active = false; break;
    default: break;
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
        [](Engine& e, int32_t, int64_t value) { e.windows.*Field = int(value); });
}

void bind_window_variables(script::SystemVariables& v) {
    using A = const script::SystemAccess&;
    v.bind(SystemVariable::DropFile, [](Engine& e, A a, std::string& out) {
        const auto& files = e.windows.dropped_files;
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
        [](Engine& e, int32_t, int64_t value) {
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
        [](Engine& e, int32_t, int64_t value) { e.windows.menu_command = uint64_t(value); });
}

} // namespace

void bind_display(script::CommandTable& table, script::SystemVariables& variables) {
    table.bind(Command::FrameRate, framerate);
    bind_window_variables(variables);
}

void pump_events(Engine& e) {
    platform::Event ev;
    while (e.run.running && e.platform->windows->poll_event(ev)) handle_event(e, ev);
}

void pump_close_events(Engine& e) {
    platform::Event ev;
    while (e.run.running && e.platform->windows->poll_close_event(ev)) handle_event(e, ev);
}

void request_close(Engine& e) {
    e.run.quit = 1;
    GameWindow& main = e.windows.main();
    main.close_reason = 2;
    platform::Event ev;
    ev.kind = platform::EventKind::Close;
    ev.window = main.window ? main.window->id() : -1;
    e.platform->windows->post(ev);
}

void present_windows(Engine& e) {
    for (auto& w : e.windows.windows) {
        if (!w.window || !w.shown || w.picture.empty()) continue;
        OwnedSurface& picture = w.picture;
        w.window->present(picture.view(), {0, 0, w.present_width, w.present_height});
    }
}

} // namespace qelmar::display
