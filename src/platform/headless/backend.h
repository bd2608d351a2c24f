// The headless back-end: windows exist only as records that keep the picture last presented
// (for screenshots), events come only from `post`, dialogs print their text on standard error
// and take their default answer, and the clipboard and the mouse cursor live in memory. Every
// engine test runs on it.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace qelmar::platform {

std::unique_ptr<Backend> open_headless_backend();

// The headless mouse cursor and joysticks. The windows lie on top of each other at the
// desktop's origin, so the cursor has the same client position in all of them. There are
// joystick slots but nothing is plugged in (scripted input brings its own joysticks).
class HeadlessInput final : public InputDevice {
  public:
    void cursor_position(const Window&, int& x, int& y) override {
        x = x_;
        y = y_;
    }
    void move_cursor(const Window&, int x, int y) override {
        x_ = x;
        y_ = y;
    }
    void show_cursor(bool shown) override { cursor_shown_ = shown; }
    bool cursor_shown() const { return cursor_shown_; }

    int joystick_slots() override { return kJoystickSlots; }
    void update_joysticks() override {}
    bool read_joystick(int, JoystickReading&) override { return false; }

  private:
    int x_ = 0, y_ = 0;
    bool cursor_shown_ = true;
};

} // namespace qelmar::platform
