// The main loop and the frame step, as named stages.
#include "app/screenshot.h"
#include "app/shell_loop.h"
#include "display/commands/display_commands.h"
#include "engine/engine.h"
#include "input/commands/input_commands.h"
#include "script/dispatch.h"

namespace qelmar::app {
namespace {

// ---- The stages of a frame step, in their order ----

// 1. Input: the snapshot becomes counters and press counts; joysticks; cursor auto-hide.
void sample_input(Engine& e) {
    input::update(e);
}

// 2. Script passes, repeated while a command asks for another pass in this step. The pass
// counter stays for the repeats: threads that ran (or were passed over) keep their mark and do
// not run again; only threads that the pass has not met yet, such as new ones, run.
void run_scripts(Engine& e) {
    script::Runtime& rt = e.script;
    ++rt.pass_counter;
    do {
        rt.rerun_request = 0;
        script::run_thread_tree(rt);
        if (e.run.quit) return;
    } while (rt.rerun_request);
}

// 3. Composition of the changed areas of each shown layer set: the pending attributes always,
// the pictures unless drawing is skipped for this step. Returns 0, or -1 after a report.
int compose_layers(Engine& e, bool drawing) {
    e.layers.apply_pending_attributes();
    return drawing ? display::compose_windows(e) : 0;
}

// 4. Presentation of the windows (unless drawing is skipped for this step); the change state of
// every layer starts afresh.
void present(Engine& e) {
    display::present_windows(e);
    e.pacing.count_presented_frame();
}

// 5. Sound: whether the game is in front, and the sound passes due by the clock (with virtual
// time; otherwise the sound thread runs them).
void update_sound(Engine& e) {
    e.sound.set_activity({e.run.background_mode, e.run.paused, e.windows.main().active});
    e.sound.step_to(e.clock->now());
}

// 6. What leaves the engine after the step: screenshots, recorded input.
void capture(Engine& e) {
    const uint64_t step = e.shell.frames_done + 1;
    for (const auto& shot : e.options.screenshots)
        if (shot.frame == step) write_screenshot(e, shot.window, shot.file);
}

} // namespace

int frame_step(Engine& e) {
    engine::Shell& s = e.shell;
    ++s.loop_counter;
    if (s.step_suspended) return 0;
    if (e.run.quit) return 1;
    if (s.redraw_all_countdown) --s.redraw_all_countdown; // windows repaint themselves here
    sample_input(e);
    run_scripts(e);
    if (e.run.quit) return 1;
    bool drawing = !s.skip_draw;
    if (compose_layers(e, drawing) != 0) return 1;
    if (!s.first_frame) {
        s.first_frame = true;
        display::GameWindow& main = e.windows.main();
        if (main.shown && main.window) main.window->show();
    }
    bool skip_next = e.pacing.pace(*e.clock);
    if (drawing) present(e);
    update_sound(e);
    capture(e);
    s.skip_draw = skip_next;
    return e.run.quit;
}

int run_frame(Engine& e) {
    input::take_snapshot(e);
    return frame_step(e);
}

void pump_events(Engine& e) {
    notice_stop_signal(e);
    input::post_scripted_events(e);
    display::pump_events(e);
}

void notice_stop_signal(Engine& e) {
    if (e.shell.stop_signals && e.shell.stop_signals->received()) e.run.quit = 1;
}

void main_loop(Engine& e) {
    engine::Shell& s = e.shell;
    pump_events(e);
    while (e.run.running) {
        if (e.run.quit) {
            // A quit flag set outside a frame step (a fatal report while the scripts load, a stop
            // signal) ends the run as one set inside it does: through the main window's close.
            if (e.windows.main().close_reason != 2) display::request_close(e);
            e.clock->sleep(1);
        } else if (e.options.frames && s.frames_done >= *e.options.frames) {
            display::request_close(e);
        } else {
            if (run_frame(e) != 0) display::request_close(e);
            ++s.frames_done;
        }
        pump_events(e);
    }
}

} // namespace qelmar::app
