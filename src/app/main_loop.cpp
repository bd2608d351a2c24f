// The main loop, the frame step and the handling of window-system events.
#include "app/engine.h"
#include "app/shell_loop.h"
#include "common/sjis.h"
#include "script/dispatch.h"

namespace qelmar::app {
namespace {

// The window is gone: for the main window (or any window not closing alone) the loop ends.
void destroy_window(Engine& e, display::GameWindow& w) {
    w.creation_state = -1;
    w.window.reset();
    if (w.number == 0 || w.close_mode != display::CloseMode::CloseAlone) e.shell.running = false;
}

// The user asked to close a window: what happens depends on its close mode.
void user_close(Engine& e, display::GameWindow& w) {
    switch (w.close_mode) {
    case display::CloseMode::Report:
        // The script side reads the request (window number + 1) and decides.
        e.windows.close_requested = w.number + 1;
        break;
    case display::CloseMode::Confirm: {
        auto answer = e.display->message_box(
            sjis_to_utf8(w.title), "終了します。よろしいですか？", platform::Buttons::YesNo,
            platform::Icon::Information, platform::Answer::Yes);
        if (answer != platform::Answer::Yes) break;
        e.shell.quit = 1;
        destroy_window(e, w);
        break;
    }
    case display::CloseMode::End:
        e.shell.quit = 1;
        destroy_window(e, w);
        break;
    case display::CloseMode::CloseAlone: destroy_window(e, w); break;
    }
}

void handle_event(Engine& e, platform::Event& ev) {
    display::GameWindow* w = ev.window < 0 ? &e.windows.main() : e.windows.find(ev.window);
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

// Shows window 0's picture in its present size.
void present_windows(Engine& e) {
    for (auto& w : e.windows.windows) {
        if (!w.window || !w.shown || w.picture.empty()) continue;
        w.window->present(w.picture.data(), w.logical_width, w.logical_height,
                          {0, 0, w.present_width, w.present_height});
    }
}

// SIGINT or SIGTERM: the run ends as when the engine ends itself (the variable dump is written).
void notice_stop_signal(Engine& e) {
    if (e.shell.stop_signals && e.shell.stop_signals->received()) e.shell.quit = 1;
}

} // namespace

void pump_events(Engine& e) {
    notice_stop_signal(e);
    platform::Event ev;
    while (e.shell.running && e.display->poll_event(ev)) handle_event(e, ev);
}

void pump_close_events(Engine& e) {
    notice_stop_signal(e);
    platform::Event ev;
    while (e.shell.running && e.display->poll_close_event(ev)) handle_event(e, ev);
}

void request_close(Engine& e) {
    e.shell.quit = 1;
    display::GameWindow& main = e.windows.main();
    main.close_reason = 2;
    platform::Event ev;
    ev.kind = platform::EventKind::Close;
    ev.window = main.window ? main.window->id() : -1;
    e.display->post(ev);
}

int frame_step(Engine& e) {
    Shell& s = e.shell;
    ++s.loop_counter;
    if (s.step_suspended) return 0;
    if (s.quit) return 1;
    if (s.redraw_all_countdown) --s.redraw_all_countdown; // windows repaint themselves here
    // Script passes: repeated while a command asks for another pass in this step. The pass
    // counter stays for the repeats: threads that ran (or were passed over) keep their mark and
    // do not run again; only threads that the pass has not met yet, such as new ones, run.
    ++s.pass_counter;
    do {
        s.rerun_request = 0;
        script::run_thread_tree(e);
        if (s.quit) return 1;
    } while (s.rerun_request);
    bool drawing = !s.skip_draw;
    if (!s.first_frame) {
        s.first_frame = true;
        display::GameWindow& main = e.windows.main();
        if (main.shown && main.window) main.window->show();
    }
    bool skip_next = s.pacing.pace(*e.clock);
    if (drawing) {
        present_windows(e);
        s.pacing.count_presented_frame();
    }
    s.skip_draw = skip_next;
    return s.quit;
}

void main_loop(Engine& e) {
    Shell& s = e.shell;
    pump_events(e);
    while (s.running) {
        if (s.quit) {
            // A quit flag set outside a frame step (a fatal report while the scripts load, a stop
            // signal) ends the run as one set inside it does: through the main window's close.
            if (e.windows.main().close_reason != 2) request_close(e);
            e.clock->sleep(1);
        } else if (e.options.frames && s.frames_done >= *e.options.frames) {
            request_close(e);
        } else {
            if (frame_step(e) != 0) request_close(e);
            ++s.frames_done;
        }
        pump_events(e);
    }
}

} // namespace qelmar::app
