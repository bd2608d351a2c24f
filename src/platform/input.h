// What the engine reads of the input devices besides the window events: where the mouse cursor
// is, the joysticks, and whether the cursor shows. Keys, mouse buttons, the wheel and typed text
// arrive as window events (window.h).
#pragma once

#include <cstdint>

namespace qelmar::platform {

class Window;

// One joystick read in the engine's terms: positions 0 to 65535 with the centre at 32767 (0 is
// up and left), and bit b of `buttons` set while button b + 1 is down.
struct JoystickReading {
    uint32_t x = 32767, y = 32767;
    uint32_t buttons = 0;
    bool operator==(const JoystickReading&) const = default;
};

inline constexpr int kJoystickSlots = 16;

class InputDevice {
  public:
    virtual ~InputDevice() = default;
    // The mouse cursor in the client pixels of `window` (negative or beyond the client size when
    // it is outside).
    virtual void cursor_position(const Window& window, int& x, int& y) = 0;
    // Moves the cursor to a client pixel of `window`.
    virtual void move_cursor(const Window& window, int x, int y) = 0;
    virtual void show_cursor(bool shown) = 0;

    // Joystick slots 0 to count - 1 (0: no joystick support). A slot holds a device while one is
    // plugged in.
    virtual int joystick_slots() = 0;
    // Takes note of devices plugged in or pulled out; called before the slots are read.
    virtual void update_joysticks() = 0;
    // False when the slot holds no device.
    virtual bool read_joystick(int slot, JoystickReading& out) = 0;
};

} // namespace qelmar::platform
