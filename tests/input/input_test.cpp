// The input state: keyboard state from window events, the snapshot, the per-frame update,
// joysticks and the cursor auto-hide.
#include <gtest/gtest.h>

#include "input/input.h"

namespace qelmar::input {
namespace {

using platform::Event;
using platform::EventKind;

Event key(EventKind kind, int vk) {
    Event e;
    e.kind = kind;
    e.key = vk;
    return e;
}

Event mouse(EventKind kind, int button = 0, int wheel = 0) {
    Event e;
    e.kind = kind;
    e.button = button;
    e.wheel = wheel;
    return e;
}

// An input state with window 0 (640 x 480, shown at its size) focused and the cursor inside.
class InputStep : public ::testing::Test {
  protected:
    InputStep() { windows[0] = {true, true, {10, 10}, {640, 480, 640, 480, 0, 0}}; }
    // One main-loop iteration: the snapshot and the frame step's update.
    void step() {
        in.take_snapshot(windows, ++frame);
        in.update_mouse_and_keys();
    }
    void event(const Event& e) { in.window_event(e, frame + 1); }

    Input in;
    std::array<WindowView, 4> windows{};
    uint64_t frame = 0;
};

TEST_F(InputStep, SidedModifiersAlsoHoldTheSidelessKey) {
    event(key(EventKind::KeyDown, vk::RightShift));
    event(key(EventKind::KeyDown, vk::Shift)); // the sideless number means the left key
    step();
    EXPECT_EQ(in.codes.counter(vk::Shift), 1);
    EXPECT_EQ(in.codes.counter(vk::LeftShift), 1);
    EXPECT_EQ(in.codes.counter(vk::RightShift), 1);
    event(key(EventKind::KeyUp, vk::LeftShift));
    step();
    EXPECT_EQ(in.codes.counter(vk::Shift), 2); // the right one still holds it
    event(key(EventKind::KeyUp, vk::RightShift));
    step();
    EXPECT_EQ(in.codes.counter(vk::Shift), -1);
}

TEST_F(InputStep, TheLastKeySkipsSystemKeys) {
    struct Case {
        std::vector<int> held; // pressed first, in order
        int pressed;
        int64_t last_key;
    } cases[] = {
        {{}, 'A', 'A'},
        {{}, vk::RightControl, vk::Control},         // modifiers count without their side
        {{}, vk::F10, 0},                            // F10 opens the menu: a system key
        {{}, vk::LeftMenu, 0},                       // Alt itself
        {{vk::LeftMenu}, 'X', 0},                    // Alt + X ...
        {{vk::LeftControl, vk::LeftMenu}, 'X', 'X'}, // ... but not with Ctrl
    };
    for (const auto& c : cases) {
        Input fresh;
        for (int k : c.held) fresh.window_event(key(EventKind::KeyDown, k), 1);
        fresh.window_event(key(EventKind::KeyDown, c.pressed), 1);
        EXPECT_EQ(fresh.window_inputs.last_key, c.last_key) << c.pressed;
    }
}

TEST_F(InputStep, AnyKeyIsHeldWhileAScannedKeyIsDown) {
    event(key(EventKind::KeyDown, 0x5B));  // the Windows key is not scanned
    event(mouse(EventKind::MouseDown, 1)); // nor are mouse buttons
    step();
    EXPECT_EQ(in.codes.counter(AnyKey), -1);
    EXPECT_EQ(in.codes.counter(0x5B), 0); // never updated
    event(key(EventKind::KeyDown, 226));  // the last scanned key
    step();
    EXPECT_EQ(in.codes.counter(AnyKey), 1);
    EXPECT_EQ(in.codes.counter(226), 1);
}

TEST_F(InputStep, WithoutFocusEverythingIsReleasedAndMustBePressedAgain) {
    event(key(EventKind::KeyDown, 'Z'));
    step();
    windows[0].active = false;
    step();
    EXPECT_EQ(in.focused, -1);
    EXPECT_EQ(in.codes.counter('Z'), -1);
    windows[0].active = true;
    step();
    EXPECT_EQ(in.codes.counter('Z'), -2); // still held by the user, but not pressed again
}

TEST_F(InputStep, MousePositionsMapThroughWindowZerosGeometry) {
    // Window 0: an 800 x 600 game letterboxed at (240, 0) in 1440 x 1080; margin 133 logical
    // pixels.
    windows[0] = {true, true, {100, 10}, {800, 600, 1440, 1080, 240, 0}};
    // Window 1: 320 x 240, unscaled, but window 0's margins count for it as well.
    windows[1] = {true, false, {-100, 5}, {320, 240, 0, 0, 0, 0}};
    step();
    EXPECT_EQ(in.mouse[0].x, -77);
    EXPECT_EQ(in.mouse[0].y, 5);
    EXPECT_FALSE(in.mouse[0].outside); // in the letterbox margin
    EXPECT_EQ(in.mouse[1].x, -100);
    EXPECT_FALSE(in.mouse[1].outside);
    EXPECT_TRUE(in.mouse[2].outside); // no window
    windows[0].cursor = {10, 10};     // (10 - 240) * 800 / 1440 = -127.7 -> -127: still inside
    windows[1].cursor = {-134, 5};
    step();
    EXPECT_FALSE(in.mouse[0].outside);
    EXPECT_TRUE(in.mouse[1].outside);
    windows[0].cursor = {0, 1080}; // y = 600: the first row below
    step();
    EXPECT_TRUE(in.mouse[0].outside);
}

TEST_F(InputStep, OutsideThePictureButtonsDoNotRegisterButHeldOnesStay) {
    event(mouse(EventKind::MouseDown, 2));
    step();
    windows[0].cursor = {700, 10};
    event(mouse(EventKind::MouseDown, 1));
    event(mouse(EventKind::MouseMove));
    event(mouse(EventKind::Wheel, 0, 120));
    step();
    EXPECT_EQ(in.codes.counter(RightButton), 2);
    EXPECT_EQ(in.codes.counter(LeftButton), -2);
    EXPECT_EQ(in.codes.counter(MouseMoved), -2);
    EXPECT_EQ(in.codes.counter(ExtraButton1), -2);
    windows[0].cursor = {10, 10};
    step();
    EXPECT_EQ(in.codes.counter(LeftButton), 1); // still down: it counts once inside
}

TEST_F(InputStep, AWheelNotchIsCodeFiveOrSixForOneStep) {
    event(mouse(EventKind::Wheel, 0, 120));
    step();
    EXPECT_EQ(in.codes.counter(ExtraButton1), 1);
    step();
    EXPECT_EQ(in.codes.counter(ExtraButton1), -1);
    event(mouse(EventKind::Wheel, 0, -240));
    step();
    EXPECT_EQ(in.codes.counter(ExtraButton2), 1);
    EXPECT_EQ(in.codes.counter(ExtraButton1), -2);
}

TEST_F(InputStep, JoystickDirectionsLeaveADeadZoneAroundTheCentre) {
    struct Case {
        uint32_t x, y;
        bool up, down, left, right;
    } cases[] = {
        {32767, 32767, false, false, false, false}, {32768, 32768, false, false, false, false},
        {24575, 40959, false, false, false, false}, {24574, 40960, false, true, true, false},
        {65535, 0, true, false, false, true},       {40960, 24574, true, false, false, true},
    };
    for (const auto& c : cases) {
        Input fresh;
        platform::JoystickReading r{c.x, c.y, 0};
        fresh.poll_joystick(3, &r);
        EXPECT_EQ(fresh.codes.held(joystick_direction_code(3, Up)), c.up) << c.x << "," << c.y;
        EXPECT_EQ(fresh.codes.held(joystick_direction_code(3, Down)), c.down) << c.x << "," << c.y;
        EXPECT_EQ(fresh.codes.held(joystick_direction_code(3, Left)), c.left) << c.x << "," << c.y;
        EXPECT_EQ(fresh.codes.held(joystick_direction_code(3, Right)), c.right)
            << c.x << "," << c.y;
    }
}

TEST_F(InputStep, JoystickButtonsAndAnUnreadableJoystick) {
    in.joystick_count = 16;
    platform::JoystickReading r{32767, 32767, 0x80000001u};
    in.poll_joysticks([&](int j, platform::JoystickReading& out) {
        out = r;
        return j == 1;
    });
    EXPECT_TRUE(in.joystick_readable[1]);
    EXPECT_FALSE(in.joystick_readable[0]);
    EXPECT_EQ(in.codes.counter(joystick_button_code(1, 0)), 1);
    EXPECT_EQ(in.codes.counter(joystick_button_code(1, 31)), 1);
    EXPECT_EQ(in.codes.counter(joystick_button_code(1, 1)), -1);
    EXPECT_EQ(in.codes.counter(joystick_button_code(0, 0)), -1); // read as released
    in.poll_joystick(1, nullptr);                                // pulled out
    EXPECT_EQ(in.codes.counter(joystick_button_code(1, 0)), -1);
}

TEST(CursorAutoHide, HidesAfterTheDelayAndShowsOnAMouseMove) {
    Input in;
    in.window_event(key(EventKind::KeyDown, 'A'), 1);
    std::array<WindowView, 4> windows{};
    windows[0] = {true, true, {10, 10}, {640, 480, 640, 480, 0, 0}};
    auto step = [&](uint32_t now) {
        in.take_snapshot(windows, 0);
        in.update_mouse_and_keys();
        in.auto_hide(now, now, false);
        return in.take_cursor_request();
    };
    EXPECT_EQ(step(1000), CursorRequest::None); // the timer starts at 1000
    EXPECT_EQ(step(3500), CursorRequest::None); // 1000 + 2500 is not before 3500
    EXPECT_EQ(step(3501), CursorRequest::Hide);
    EXPECT_FALSE(in.cursor.engine_shown);
    EXPECT_EQ(step(5000), CursorRequest::None);
    in.window_event(mouse(EventKind::MouseMove), 1);
    EXPECT_EQ(step(5016), CursorRequest::Show);
    EXPECT_FALSE(in.cursor.timer_running);
    EXPECT_EQ(step(5032), CursorRequest::None); // the key still held starts the timer again
    EXPECT_TRUE(in.cursor.timer_running);
    // A reveal switch off: a move no longer shows the cursor.
    in.cursor.reveal[0] = 0;
    EXPECT_EQ(step(9000), CursorRequest::Hide);
    in.window_event(mouse(EventKind::MouseMove), 1);
    EXPECT_EQ(step(9016), CursorRequest::None);
}

TEST(InputSet, TheMouseSwitchHidesAndShowsTheCursor) {
    Input in;
    in.set_mouse_switch(0);
    EXPECT_EQ(in.take_cursor_request(), CursorRequest::Hide);
    in.set_mouse_switch(0);
    EXPECT_EQ(in.take_cursor_request(), CursorRequest::None);
    in.set_mouse_switch(1);
    EXPECT_EQ(in.take_cursor_request(), CursorRequest::Show);
    EXPECT_TRUE(in.cursor.engine_shown);
}

} // namespace
} // namespace qelmar::input
