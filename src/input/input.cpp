/*
 * Keeps the input state for each frame. window_event builds keys_ and window_inputs from platform
 * events and sends the ones a replay needs to the recorder. take_snapshot copies keys_ into
 * snapshot for the focused window and converts the cursors. update_mouse_and_keys and
 * poll_joystick turn snapshot bytes into counter transitions. auto_hide and set_mouse_switch queue
 * one CursorRequest, which take_cursor_request hands out and clears.
 */
#include "input/input.h"

#include "input/input_file.h"
#include "input/recorder.h"

namespace qelmar::input {
namespace {

// Bit 7 marks down in keys_ and snapshot; readers test it with & kDown, so 128 counts as down.
constexpr uint8_t kDown = 0x80;

// A stick needs a deliberate push: positions this close to the centre read as the centre (a
// resting stick reads 32768 or jitters around the centre).
constexpr uint32_t kStickCentre = 32767, kStickDeadZone = 8192;

bool sided_modifier(int vk) {
    return vk >= vk::LeftShift && vk <= vk::RightMenu;
}
// The modifier numbers without a side (16 to 18) stand for the left key.
int with_side(int vk) {
    // Each left/right pair sits side by side from LeftShift, so Shift + n becomes LeftShift + 2n;
    // an unsided Control therefore acts as the left control.
    return vk >= vk::Shift && vk <= vk::Menu ? vk::LeftShift + 2 * (vk - vk::Shift) : vk;
}
int without_side(int vk) {
    // Both keys of a pair map to the same unsided number, because the division by 2 drops the
    // side.
    return sided_modifier(vk) ? vk::Shift + (vk - vk::LeftShift) / 2 : vk;
}
bool mouse_button(int b) {
    // Events for any other button number are ignored.
    return b == 1 || b == 2 || b == 4 || b == 5 || b == 6;
}

} // namespace

Input::Input() = default;
Input::~Input() = default;

void Input::press(int vk) {
    keys_[size_t(vk)] = kDown;
    // A sided modifier also marks its unsided number down.
    if (sided_modifier(vk)) keys_[size_t(without_side(vk))] = kDown;
}

void Input::release(int vk) {
    keys_[size_t(vk)] = 0;
    if (!sided_modifier(vk)) return;
    // left is the pair's left key; the unsided byte stays down while either side is held, so
    // releasing right shift with left shift down keeps Shift at 0x80.
    int left = vk - (vk - vk::LeftShift) % 2;
    keys_[size_t(without_side(vk))] = keys_[size_t(left)] | keys_[size_t(left + 1)];
}

void Input::window_event(const platform::Event& ev, uint64_t frame) {
    using Kind = platform::EventKind;
    InputEvent record;
    record.frame = frame;
    bool keep = false; // whether a replay needs the event
    switch (ev.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp: {
        // Keys outside 1 to 255 are dropped without being recorded, which keeps the keys_ index in
        // range.
        if (ev.key <= 0 || ev.key > 255) return;
        int vk = with_side(ev.key);
        bool was_down = keys_[size_t(vk)] != 0;
        record.key = vk;
        if (ev.kind == Kind::KeyUp) {
            release(vk);
            record.type = EventType::KeyUp;
            keep = was_down;
            break;
        }
        // Kept so the press can tell whether last_key changed.
        int64_t last = window_inputs.last_key;
        press(vk);
        // Alt combinations and F10 are system keys: they do not count as the last key.
        bool system = vk == vk::F10 || (keys_[vk::Menu] && !keys_[vk::Control]);
        // Stored without a side, so left and right shift both report Shift.
        if (!system) window_inputs.last_key = without_side(vk);
        record.type = EventType::KeyDown;
        keep = !was_down || window_inputs.last_key != last; // a repeat only when it counts
        break;
    }
    case Kind::MouseMove:
        // This 128 becomes the MouseMoved byte in update_mouse_and_keys, where its bit 7 reads as
        // down.
        window_inputs.mouse_moved = 128;
        return; // the snapshot records it
    case Kind::MouseDown:
    case Kind::MouseUp: {
        int b = ev.button;
        if (!mouse_button(b)) return;
        bool was_down = keys_[size_t(b)] != 0;
        record.button = b;
        if (ev.kind == Kind::MouseUp) {
            keys_[size_t(b)] = 0;
            record.type = EventType::MouseUp;
            keep = was_down;
            break;
        }
        int64_t last = window_inputs.last_button;
        keys_[size_t(b)] = kDown;
        // Extra buttons change keys_ but leave last_button alone.
        if (b <= MiddleButton) window_inputs.last_button = b;
        record.type = EventType::MouseDown;
        keep = !was_down || window_inputs.last_button != last;
        break;
    }
    case Kind::Wheel:
        window_inputs.wheel = int16_t(ev.wheel); // the 16-bit delta of the window message
        record.type = EventType::MouseWheel;
        // Truncates toward zero: a delta of 240 records 2 notches, one of 60 records 0.
        record.notches = window_inputs.wheel / 120;
        keep = true;
        break;
    case Kind::Text:
        window_inputs.typed_text += ev.text;
        record.type = EventType::Text;
        record.text = ev.text;
        keep = !ev.text.empty();
        break;
    case Kind::Close:
        record.type = EventType::Close;
        keep = true;
        break;
    default:
        return;
    }
    // Nothing is written without a recorder.
    if (keep && recorder) recorder->write(record);
}

void Input::release_everything(uint64_t frame) {
    for (int k = 1; k < 256; ++k) {
        // Unsided modifiers get no event: they are only ever set alongside a sided key, whose own
        // release is written.
        if (!keys_[size_t(k)] || (k >= vk::Shift && k <= vk::Menu)) continue;
        if (recorder) {
            InputEvent e;
            e.frame = frame;
            e.type = mouse_button(k) ? EventType::MouseUp : EventType::KeyUp;
            // Both fields carry k; the event type tells a replay which one applies.
            e.key = e.button = k;
            recorder->write(e);
        }
    }
    // Cleared whether or not a recorder exists.
    keys_.fill(0);
}

void Input::take_snapshot(const std::array<WindowView, 4>& windows, uint64_t frame) {
    focused = -1;
    // The lowest-numbered window that exists and is active takes the focus.
    for (int i = 0; i < 4 && focused < 0; ++i)
        if (windows[size_t(i)].exists && windows[size_t(i)].active) focused = i;
    if (focused < 0) {
        // The keyboard state is emptied too: a key held while the focus was away must be
        // pressed again. The mouse positions keep their values.
        snapshot.fill(0);
        release_everything(frame);
        return;
    }
    std::copy(keys_.begin(), keys_.end(), snapshot.begin());
    // Window 0's picture may be scaled; its letterbox margins count for every window.
    const PresentGeometry& main = windows[0].geometry;
    // The margins come from window 0 alone.
    Point margin = logical_margins(main);
    for (size_t i = 0; i < 4; ++i) {
        const WindowView& w = windows[i];
        MousePosition& m = mouse[i];
        if (!w.exists) {
            // A missing window reads as (0, 0) and outside.
            m = {0, 0, true};
            continue;
        }
        // A sub-window's picture is not scaled, but a high-density display has more pixels.
        Point p = window_to_logical(w.cursor, w.geometry);
        m.x = p.x;
        m.y = p.y;
        // With a logical width of 320 and a margin of 20, x from -20 to 339 is inside and 340 is
        // outside.
        m.outside = p.x < -margin.x || p.y < -margin.y ||
                    p.x >= w.geometry.logical_width + margin.x ||
                    p.y >= w.geometry.logical_height + margin.y;
    }
}

void Input::update_mouse_and_keys() {
    if (switches.mouse) {
        if (focused >= 0 && mouse[size_t(focused)].outside) {
            // Outside the picture nothing new registers; a button held before stays held.
            for (int code :
                 {LeftButton, RightButton, MiddleButton, ExtraButton1, ExtraButton2, MouseMoved})
                if (codes.counter(code) <= 0) snapshot[size_t(code)] = 0;
        } else if (focused >= 0) {
            // A wheel turn becomes a single-step press: a positive delta on ExtraButton1, a
            // negative one on ExtraButton2.
            if (window_inputs.wheel > 0)
                snapshot[ExtraButton1] = kDown;
            else if (window_inputs.wheel < 0)
                snapshot[ExtraButton2] = kDown;
            snapshot[MouseMoved] = window_inputs.mouse_moved;
        }
        for (int code = LeftButton; code <= MouseMoved; ++code)
            codes.transition(code, snapshot[size_t(code)] & kDown);
    }
    // Cleared even with the mouse switch off, so a move or turn never carries into a later step.
    window_inputs.mouse_moved = 0;
    window_inputs.wheel = 0;
    window_inputs.typed_text.clear();
    if (switches.key_scanning) {
        bool any = false;
        for (uint8_t key : kScannedKeys) {
            bool down = snapshot[key] & kDown;
            codes.transition(key, down);
            any = any || down;
        }
        // AnyKey runs after the scanned keys and is down while any of them is down.
        codes.transition(AnyKey, any);
    }
}

void Input::poll_joystick(int j, const platform::JoystickReading* r) {
    joystick_readable[size_t(j)] = r != nullptr;
    int first = joystick_direction_code(j, Up);
    auto set = [&](int code, bool down) { snapshot[size_t(code)] = down ? kDown : 0; };
    set(first + Up, r && r->y < kStickCentre - kStickDeadZone);
    set(first + Down, r && r->y > kStickCentre + kStickDeadZone);
    set(first + Left, r && r->x < kStickCentre - kStickDeadZone);
    set(first + Right, r && r->x > kStickCentre + kStickDeadZone);
    for (int b = 0; b < kJoystickButtons; ++b)
        set(joystick_button_code(j, b), r && (r->buttons >> b & 1));
    // Each of the joystick's codes steps, so an unreadable stick releases all of them.
    for (int code = first; code < first + kCodesPerJoystick; ++code)
        codes.transition(code, snapshot[size_t(code)] & kDown);
}

void Input::auto_hide(uint32_t now, uint32_t frame_start, bool menu_bar_shown) {
    CursorAutoHide& c = cursor;
    // The timer starts on the first step at which a scanned key is held.
    if (c.enabled && !c.timer_running && codes.counter(AnyKey) > 0) {
        c.timer_running = true;
        c.timer_start = now;
    }
    if (!c.timer_running) return;
    // With timer_start 1000 and delay 2500, the hide request comes once frame_start passes 3500.
    if (c.timer_start + c.delay < frame_start && c.engine_shown) {
        c.request = CursorRequest::Hide;
        c.engine_shown = false;
    }
    auto positive = [&](int code) { return codes.counter(code) > 0; };
    // reveal[0] covers mouse moves, reveal[1] the three main buttons, and reveal[2] the wheel
    // codes.
    bool reveal = mouse[0].outside || menu_bar_shown || (positive(MouseMoved) && c.reveal[0]) ||
                  ((positive(LeftButton) || positive(RightButton) || positive(MiddleButton)) &&
                   c.reveal[1]) ||
                  ((positive(ExtraButton1) || positive(ExtraButton2)) && c.reveal[2]);
    if (c.enabled && reveal) {
        // Stopping the timer lets the next key press start a fresh delay.
        c.timer_running = false;
        if (!c.engine_shown) {
            c.request = CursorRequest::Show;
            c.engine_shown = true;
        }
    }
}

CursorRequest Input::take_cursor_request() {
    // The request is handed out once and then reset to None.
    CursorRequest r = cursor.request;
    cursor.request = CursorRequest::None;
    return r;
}

void Input::set_mouse_switch(uint8_t value) {
    // Only the changes from 1 to 0 and from 0 to 1 queue a request; any other value is stored as
    // it is, and update_mouse_and_keys treats any nonzero value as on.
    if (switches.mouse == 1 && value == 0) {
        cursor.request = CursorRequest::Hide;
        cursor.engine_shown = false;
    } else if (switches.mouse == 0 && value == 1) {
        cursor.request = CursorRequest::Show;
        cursor.engine_shown = true;
    }
    switches.mouse = value;
}

} // namespace qelmar::input
