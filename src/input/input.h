// The input state: the keyboard state that the window events build, the snapshot taken in every
// main-loop iteration, the counters and press counts that each frame step derives from it, the
// mouse positions per window, the joysticks and the cursor auto-hide.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "input/counters.h"
#include "input/geometry.h"
#include "input/input_codes.h"
#include "platform/input.h"
#include "platform/window.h"

namespace qelmar::input {

class InputScript;
class Recorder;

// What the snapshot needs to know of a game window.
struct WindowView {
    bool exists = false; // the window is open
    bool active = false; // the user works in it
    Point cursor;        // the mouse cursor in the window's pixels
    PresentGeometry geometry;
};

struct MousePosition {
    int x = 0, y = 0;     // the window's logical pixels
    bool outside = false; // beyond the picture and its letterbox margins
};

struct Switches {
    uint8_t key_scanning = 1;
    uint8_t joystick_polling = 0;
    uint8_t mouse = 1;
};

enum class CursorRequest : uint8_t { None = 0, Show = 1, Hide = 2 };

// Hiding the mouse cursor while the keyboard is in use (window 0).
struct CursorAutoHide {
    bool enabled = true;
    uint32_t delay = 2500;                       // milliseconds
    std::array<uint8_t, 3> reveal{1, 1, 1};      // shown again on a mouse move, a button, the wheel
    bool engine_shown = true;                    // the engine has made the cursor visible
    CursorRequest request = CursorRequest::None; // applied once per frame step
    bool timer_running = false;
    uint32_t timer_start = 0;
};

// What the window procedure records between frame steps.
struct WindowInputs {
    int64_t last_key = 0;    // of the last key press that was not a system key
    int64_t last_button = 0; // 1 left, 2 right, 4 middle
    uint8_t mouse_moved = 0; // 128 after a mouse move; cleared each frame step
    int16_t wheel = 0;       // of the last wheel turn, 120 per notch; cleared each frame step
    std::string typed_text;  // UTF-8, for input fields; cleared each frame step
};

class Input {
  public:
    Input();
    ~Input();

    // ---- Window events (the window procedure) ----
    // Keys, mouse buttons, mouse moves, the wheel and typed text; a recording keeps them (and a
    // close that took effect) for frame step `frame`.
    void window_event(const platform::Event& event, uint64_t frame);
    // The keyboard state: byte k is 0x80 while the key (or mouse button) k is down.
    const std::array<uint8_t, 256>& keyboard() const { return keys_; }

    // ---- The main loop ----
    // Takes the snapshot for frame step `frame`: the keyboard state and the mouse positions of
    // the focused game window. Without one, everything reads as released.
    void take_snapshot(const std::array<WindowView, 4>& windows, uint64_t frame);

    // ---- The frame step ----
    // The mouse codes 1 to 7, then the scanned keys and code 0.
    void update_mouse_and_keys();
    // Reads joysticks 0 to joystick_count - 1 through `read(j, reading)` (false: nothing could be
    // read) and runs their codes.
    template <class Read> void poll_joysticks(Read&& read) {
        joystick_readable.fill(false);
        for (int j = 0; j < joystick_count; ++j) {
            platform::JoystickReading reading;
            poll_joystick(j, read(j, reading) ? &reading : nullptr);
        }
    }
    // Joystick j's 36 codes from its reading; nullptr when nothing could be read.
    void poll_joystick(int j, const platform::JoystickReading* reading);
    // Hides the cursor some time after a key went down, shows it again on mouse input.
    // `frame_start`: the frame pacing's frame start time.
    void auto_hide(uint32_t now, uint32_t frame_start, bool menu_bar_shown);
    CursorRequest take_cursor_request();

    // INPUTSET's mouse switch: from 1 to 0 it hides the cursor, from 0 to 1 it shows it.
    void set_mouse_switch(uint8_t value);

    InputCounters codes;
    std::array<uint8_t, kCodeCount> snapshot{}; // bit 7: down
    int focused = -1;                           // the focused game window, -1 for none
    std::array<MousePosition, 4> mouse{};
    WindowInputs window_inputs;
    Switches switches;
    bool joysticks_present = false;
    int joystick_count = 0;
    std::array<bool, kJoystickCount> joystick_readable{};
    CursorAutoHide cursor;

    std::unique_ptr<InputScript> script; // --input
    std::unique_ptr<Recorder> recorder;  // --record

  private:
    void press(int vk);
    void release(int vk);
    void release_everything(uint64_t frame);

    std::array<uint8_t, 256> keys_{};
};

} // namespace qelmar::input
