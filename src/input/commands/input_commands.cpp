#include "input/commands/input_commands.h"

#include <algorithm>

#include "engine/engine.h"
#include "input/input_file.h"
#include "input/recorder.h"

namespace qelmar::input {
namespace {

using format::Command;
using format::SystemSeries;
using format::SystemVariable;
using A = const script::SystemAccess&;

// INPUTSET: key scanning, joystick polling and the mouse (each the low byte of its value).
int inputset(Engine& e) {
    if (script::fetch_parameters(e.script, Command::InputSet) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    Input& in = e.input;
    if (p.given(0)) in.switches.key_scanning = uint8_t(p.number(0));
    if (p.given(1)) in.switches.joystick_polling = uint8_t(p.number(1));
    if (p.given(2)) in.set_mouse_switch(uint8_t(p.number(2)));
    return 0;
}

// ---- The input code that a system variable designates; -1 for none ----

// SYS.INPUT[k]: the code itself; code 0 and codes outside the table are not reached.
int input_code(Engine&, A a) {
    return a.index() > 0 && a.index() < kCodeCount ? int(a.index()) : -1;
}
// SYS.KEYn, SYS.KEYPRESSn, SYS.KEYCODEn: the key table's entry n.
template <int32_t First> int key_code(Engine& e, A a) {
    return e.script.key_table[size_t(a.number - First)];
}
// SYS.KEYPRESS128 reads 0 (its write still reaches the code).
int key_press_code(Engine& e, A a) {
    int n = a.number - SystemSeries::KeyPress;
    return n < 128 ? e.script.key_table[size_t(n)] : -1;
}
// SYS.JOYUP[j] and the other directions: joystick j from 0 to 15.
template <int32_t First> int direction_code(Engine&, A a) {
    int64_t j = a.index();
    return j >= 0 && j < kJoystickCount ? joystick_direction_code(int(j), a.number - First) : -1;
}
// SYS.JOYBUTTON[i] and the like: button i mod 32 of joystick i div 32.
int button_code(Engine&, A a) {
    int64_t i = a.index();
    if (i < 0 || i >= kJoystickCount * kJoystickButtons) return -1;
    return joystick_button_code(int(i / kJoystickButtons), int(i % kJoystickButtons));
}

using CodeOf = int (*)(Engine&, A);

// Counters: read, and written by the counter write rule.
template <CodeOf Code> void bind_counters(script::SystemVariables& v, int32_t first, int32_t last) {
    v.bind_range(
        first, last,
        [](Engine& e, A a, int64_t& out) {
            int code = Code(e, a);
            out = code < 0 ? 0 : e.input.codes.counter(code);
            return true;
        },
        [](Engine& e, A a, int64_t value) {
            if (int code = Code(e, a); code >= 0) e.input.codes.write_counter(code, value);
        });
}

// Press counts: read, and stored as written.
template <CodeOf ReadCode, CodeOf WriteCode = ReadCode>
void bind_presses(script::SystemVariables& v, int32_t first, int32_t last) {
    v.bind_range(
        first, last,
        [](Engine& e, A a, int64_t& out) {
            int code = ReadCode(e, a);
            out = code < 0 ? 0 : e.input.codes.presses(code);
            return true;
        },
        [](Engine& e, A a, int64_t value) {
            if (int code = WriteCode(e, a); code >= 0) e.input.codes.set_presses(code, value);
        });
}

// The input codes themselves (read only).
template <CodeOf Code> void bind_codes(script::SystemVariables& v, int32_t first, int32_t last) {
    v.bind_range(
        first, last,
        [](Engine& e, A a, int64_t& out) {
            out = std::max(Code(e, a), 0);
            return true;
        },
        nullptr);
}

// SYS.MOUSEX, SYS.MOUSEX0 to 3 and the same for y.
template <int MousePosition::*Field, int32_t First> void bind_mouse(script::SystemVariables& v) {
    v.bind_range(
        First, First + 3,
        [](Engine& e, A a, int64_t& out) {
            out = e.input.mouse[size_t(a.number - First)].*Field;
            return true;
        },
        nullptr);
}

template <int64_t WindowInputs::*Field>
void bind_window_input(script::SystemVariables& v, int32_t n) {
    v.bind(
        n,
        [](Engine& e, A, int64_t& out) {
            out = e.input.window_inputs.*Field;
            return true;
        },
        [](Engine& e, A, int64_t value) { e.input.window_inputs.*Field = value; });
}

void bind_input_variables(script::SystemVariables& v) {
    v.bind(SystemVariable::MouseX, [](Engine& e, A, int64_t& out) {
        out = e.input.mouse[0].x;
        return true;
    });
    v.bind(SystemVariable::MouseY, [](Engine& e, A, int64_t& out) {
        out = e.input.mouse[0].y;
        return true;
    });
    bind_mouse<&MousePosition::x, SystemSeries::MouseXOfWindow>(v);
    bind_mouse<&MousePosition::y, SystemSeries::MouseYOfWindow>(v);
    bind_counters<input_code>(v, SystemVariable::Input, SystemVariable::Input);
    bind_window_input<&WindowInputs::last_key>(v, SystemVariable::LastKey);
    bind_window_input<&WindowInputs::last_button>(v, SystemVariable::LastButton);

    using S = SystemSeries;
    bind_counters<key_code<S::Key>>(v, S::Key, S::Key + 128);
    bind_counters<direction_code<S::JoyDirection>>(v, S::JoyDirection, S::JoyDirection + 3);
    bind_counters<button_code>(v, SystemVariable::JoyButton, SystemVariable::JoyButton);
    bind_presses<key_press_code, key_code<S::KeyPress>>(v, S::KeyPress, S::KeyPress + 128);
    bind_presses<direction_code<S::JoyDirectionPress>>(v, S::JoyDirectionPress,
                                                       S::JoyDirectionPress + 3);
    bind_presses<button_code>(v, SystemVariable::JoyButtonPress, SystemVariable::JoyButtonPress);
    bind_codes<key_code<S::KeyCode>>(v, S::KeyCode, S::KeyCode + 127);
    bind_codes<direction_code<S::JoyDirectionCode>>(v, S::JoyDirectionCode,
                                                    S::JoyDirectionCode + 3);
    bind_codes<button_code>(v, SystemVariable::JoyButtonCode, SystemVariable::JoyButtonCode);
}

// Where a window's picture lies in its client area (in its pixels): window 0's as the presenter
// placed it (scaled, letterboxed), the sub-windows' from their corner.
PresentGeometry geometry_of(const Engine& e, const display::GameWindow& w) {
    const display::PresentGeometry& g = e.presenter.geometry;
    if (w.number == 0 && g.present_width > 0 && g.present_height > 0)
        return {w.logical_width, w.logical_height, g.present_width, g.present_height, g.offset_x,
                g.offset_y};
    // A sub-window shows its picture 1:1, enlarged to the pixels of a high-density display.
    int pixel_width = w.logical_width, pixel_height = w.logical_height;
    if (w.window) w.window->pixel_size(pixel_width, pixel_height);
    return {w.logical_width, w.logical_height, pixel_width, pixel_height, 0, 0};
}

// What a scripted event is as a window event (for window `window`).
platform::Event window_event_of(const InputEvent& ev, int window) {
    platform::Event out;
    out.window = window;
    switch (ev.type) {
    case EventType::KeyDown:
        out.kind = platform::EventKind::KeyDown;
        break;
    case EventType::KeyUp:
        out.kind = platform::EventKind::KeyUp;
        break;
    case EventType::MouseMove:
        out.kind = platform::EventKind::MouseMove;
        break;
    case EventType::MouseDown:
        out.kind = platform::EventKind::MouseDown;
        break;
    case EventType::MouseUp:
        out.kind = platform::EventKind::MouseUp;
        break;
    case EventType::MouseWheel:
        out.kind = platform::EventKind::Wheel;
        break;
    case EventType::Text:
        out.kind = platform::EventKind::Text;
        break;
    case EventType::Close:
        out.kind = platform::EventKind::Close;
        break;
    case EventType::JoyButton:
    case EventType::JoyAxis:
        break; // not window events
    }
    out.key = ev.key;
    out.button = ev.button;
    out.wheel = ev.notches * 120;
    out.text = ev.text;
    return out;
}

} // namespace

void bind_input(script::CommandTable& table, script::SystemVariables& variables) {
    table.bind(Command::InputSet, inputset);
    bind_input_variables(variables);
}

bool open_input_files(Engine& e, std::string& error) {
    const engine::Options& o = e.options;
    if (!o.input_file.empty()) {
        std::string text;
        InputFileError bad;
        if (!read_input_file(o.input_file, text, error)) {
            error = o.input_file + ": " + error;
            return false;
        }
        e.input.script = InputScript::parse(std::move(text), bad);
        if (!e.input.script) {
            error = o.input_file + ":" + std::to_string(bad.line) + ": " + bad.message;
            return false;
        }
    }
    if (!o.record_file.empty()) {
        e.input.recorder = Recorder::open(o.record_file, error);
        if (!e.input.recorder) {
            error = o.record_file + ": " + error;
            return false;
        }
    }
    return true;
}

void start_joysticks(Engine& e) {
    // Scripted input brings all sixteen joysticks, so that a replay reads what was recorded.
    int slots = e.input.script ? kJoystickCount : e.platform->input->joystick_slots();
    e.input.joystick_count = std::min(slots, kJoystickCount);
    e.input.joysticks_present = e.input.joystick_count > 0;
}

void take_snapshot(Engine& e) {
    std::array<WindowView, 4> views;
    for (size_t i = 0; i < views.size(); ++i) {
        const display::GameWindow& w = e.windows.windows[i];
        WindowView& v = views[i];
        v.exists = w.window != nullptr;
        v.active = w.active;
        v.geometry = geometry_of(e, w);
        if (v.exists) e.platform->input->cursor_position(*w.window, v.cursor.x, v.cursor.y);
    }
    uint64_t frame = e.shell.loop_counter + 1;
    Input& in = e.input;
    in.take_snapshot(views, frame);
    if (!in.recorder) return;
    if (in.focused >= 0)
        in.recorder->mouse(frame, {in.mouse[0].x, in.mouse[0].y}, in.window_inputs.mouse_moved);
    in.recorder->flush();
}

void post_scripted_events(Engine& e) {
    InputScript* script = e.input.script.get();
    if (!script) return;
    display::GameWindow& main = e.windows.main();
    InputEvent ev;
    while (script->next_due(e.shell.loop_counter + 1, ev)) {
        if (ev.type == EventType::JoyButton || ev.type == EventType::JoyAxis) {
            script->apply_joystick(ev);
            continue;
        }
        if (!main.window) continue;
        platform::Event out = window_event_of(ev, main.window->id());
        if (ev.type == EventType::MouseMove) {
            Point p = logical_to_window({ev.x, ev.y}, geometry_of(e, main));
            e.platform->input->move_cursor(*main.window, p.x, p.y);
            if (ev.frame == 0) continue; // where the mouse starts: not a move
            out.x = p.x;
            out.y = p.y;
        }
        e.platform->windows->post(std::move(out));
    }
}

void update(Engine& e) {
    Input& in = e.input;
    in.update_mouse_and_keys();
    if (in.switches.joystick_polling && in.joysticks_present) {
        platform::InputDevice& device = *e.platform->input;
        if (!in.script) device.update_joysticks();
        in.poll_joysticks([&](int j, platform::JoystickReading& reading) {
            bool readable = true;
            if (in.script)
                reading = in.script->joystick(j);
            else
                readable = device.read_joystick(j, reading);
            // Nothing readable replays as a centred joystick with no button down.
            if (in.recorder)
                in.recorder->joystick(e.shell.loop_counter, j,
                                      readable ? reading : platform::JoystickReading{});
            return readable;
        });
    }
    // No full-screen menu bar exists yet to keep the cursor shown.
    in.auto_hide(e.clock->now(), e.pacing.frame_start(), false);
    switch (in.take_cursor_request()) {
    case CursorRequest::Show:
        e.platform->input->show_cursor(true);
        break;
    case CursorRequest::Hide:
        e.platform->input->show_cursor(false);
        break;
    case CursorRequest::None:
        break;
    }
    // Minimized windows, the pause while inactive and window dragging belong to the windows.
}

} // namespace qelmar::input
