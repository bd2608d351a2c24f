// The headless back-end: windows exist only as records that keep the picture last presented
// (for screenshots) and their geometry on a display of memory, events come only from `post`,
// dialogs print their text on standard error and take their default answer, and the clipboard
// and the mouse cursor live in memory. Every engine test runs on it.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace qelmar::platform {

// The one display of the headless desktop: its size, its density (96 dots per inch is one pixel
// per unit of window size) and the modes it offers besides its own.
struct HeadlessDisplay {
    DisplayMode desktop{1920, 1080, 32};
    int dpi = 96;
    std::vector<DisplayMode> modes;
};

// The display the variable QELMAR_HEADLESS_DISPLAY describes: "WIDTHxHEIGHT", then optionally
// " dpi=N" and " modes=WxH[xDEPTH],..." (e.g. "1920x1080 dpi=192 modes=1280x720,1600x900").
// Nothing when the text is malformed.
std::optional<HeadlessDisplay> parse_headless_display(std::string_view text);

// The display is QELMAR_HEADLESS_DISPLAY's, or 1920 x 1080 at 96 dpi when it is not set (a
// malformed value is reported on standard error and not used).
std::unique_ptr<Backend> open_headless_backend();
std::unique_ptr<Backend> open_headless_backend(const HeadlessDisplay& display);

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
