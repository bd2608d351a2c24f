// The SDL back-end's input: the key table, key and text events in the engine's terms (SDL's
// dummy video driver, no display), and joysticks and game controllers (SDL's virtual joysticks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "input/input_codes.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/sdl_joysticks.h"
#include "platform/sdl/sdl_keys.h"

namespace qelmar::platform {
namespace {

// Maps every SDL scancode and gathers the virtual keys that can be reached, then requires each
// scanned key to be among them.
TEST(SdlKeys, EveryScannedKeyHasAKey) {
    std::set<int> reachable;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        reachable.insert(virtual_key_of(SDL_Scancode(code)));
    for (int key : input::kScannedKeys) {
        // Shift, Ctrl and Alt come by side (160 to 165); the engine adds the sideless numbers.
        if (key >= input::vk::Shift && key <= input::vk::Menu) continue;
        EXPECT_TRUE(reachable.count(key)) << "virtual key " << key;
    }
    // Spot checks pin single table entries at the end of the function keys and among the
    // international keys.
    EXPECT_EQ(virtual_key_of(SDL_SCANCODE_F24), 0x87);
    EXPECT_EQ(virtual_key_of(SDL_SCANCODE_INTERNATIONAL1), 0xE2);
    EXPECT_EQ(virtual_key_of(SDL_SCANCODE_INTERNATIONAL3), 0xDC);
}

class SdlEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        // The dummy driver has to be chosen before the backend opens SDL, so the test runs without
        // a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        backend = open_sdl_backend(error);
        ASSERT_TRUE(backend) << error;
        window = backend->windows->create_window({});
        ASSERT_TRUE(window);
        Event ev;
        // Drains the events that creating the window queued, so each test sees only the events it
        // pushes itself.
        while (backend->windows->poll_event(ev)) {
        } // what creating the window said
    }
    // Pushes a synthetic key event into SDL's own queue, addressed to the test window's id, so
    // poll_event translates it the same way as a real key.
    void key(Uint32 type, SDL_Scancode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = Uint32(window->id());
        e.key.keysym.scancode = code;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    // The events in the engine's terms, as "kind:key" texts.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        Event ev;
        // Only key, text and wheel events become texts; every other kind is dropped.
        while (backend->windows->poll_event(ev)) {
            if (ev.kind == EventKind::KeyDown)
                out.push_back("down:" + std::to_string(ev.key));
            else if (ev.kind == EventKind::KeyUp)
                out.push_back("up:" + std::to_string(ev.key));
            else if (ev.kind == EventKind::Text)
                out.push_back("text:" + ev.text);
            else if (ev.kind == EventKind::Wheel)
                out.push_back("wheel:" + std::to_string(ev.wheel));
        }
        return out;
    }

    std::unique_ptr<Backend> backend;
    std::unique_ptr<Window> window;
};

// Return and keypad Enter share key 13: both presses and the repeat each give down:13, but the
// first release gives nothing because keypad Enter still holds 13 down; left Shift comes out as
// its side-specific 160.
TEST_F(SdlEvents, AKeyNumberIsUpWhenAllItsKeysAre) {
    key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER);
    key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, true); // a repeat
    key(SDL_KEYUP, SDL_SCANCODE_RETURN);
    key(SDL_KEYUP, SDL_SCANCODE_KP_ENTER);
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(events(), (std::vector<std::string>{"down:13", "down:13", "down:13", "up:13",
                                                  "down:160", "up:160"}));
}

TEST_F(SdlEvents, TextAndTheWheel) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = Uint32(window->id());
    std::strcpy(e.text.text, "あ");
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Uint32(window->id());
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    e.wheel.y = 1000; // more than the 16-bit delta holds
    SDL_PushEvent(&e);
    // Text passes through as UTF-8; one wheel step of -1 becomes -120, while 1000 steps (120000)
    // come out as 32760, the largest multiple of 120 that a signed 16-bit value holds.
    EXPECT_EQ(events(), (std::vector<std::string>{"text:あ", "wheel:-120", "wheel:32760"}));
}

// A virtual device in SDL's joystick list.
class VirtualJoystick {
  public:
    // A failed attach gives a negative index, and then nothing is opened, so ok() reports false.
    explicit VirtualJoystick(SDL_JoystickType type, int axes, int buttons, int hats) {
        index_ = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
    }
    ~VirtualJoystick() {
        if (joystick_) SDL_JoystickClose(joystick_);
        if (index_ >= 0) detach();
    }
    bool ok() const { return joystick_ != nullptr; }
    void axis(int a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
    void button(int b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
    void hat(Uint8 v) { SDL_JoystickSetVirtualHat(joystick_, 0, v); }
    // Unplugs the device; afterwards both fields are reset, so the destructor does no further
    // work.
    void detach() {
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
        index_ = -1;
    }

  private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// Axes map SDL's -32768..32767 onto 0..65535 by adding 32768, so a stick at rest reads 32768, full
// left reads 0 and full down reads 65535.
TEST(SdlJoysticks, AGameControllerReadsAsTheEnginesJoystick) {
    SdlJoysticks joysticks;
    ASSERT_TRUE(joysticks.available()) << SDL_GetError();
    VirtualJoystick pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                        SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    JoystickReading r;
    joysticks.update();
    ASSERT_TRUE(joysticks.read(0, r));
    EXPECT_EQ(r, (JoystickReading{32768, 32768, 0})); // SDL's resting 0
    // Only one device is attached, so slot 1 has nothing to read.
    EXPECT_FALSE(joysticks.read(1, r));

    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_Y, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    joysticks.update();
    ASSERT_TRUE(joysticks.read(0, r));
    // Buttons 1 (A), 4 (Y), 8 (start) and 12 (right trigger).
    EXPECT_EQ(r, (JoystickReading{0, 65535, 0b1000'1000'1001}));

    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); // the D-pad overrides the stick
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    joysticks.update();
    ASSERT_TRUE(joysticks.read(0, r));
    // The stick still reads 0 and 65535, yet the D-pad's right and up give x 65535 and y 0.
    EXPECT_EQ(r.x, 65535u);
    EXPECT_EQ(r.y, 0u);

    pad.detach(); // pulled out
    joysticks.update();
    // Once the device is gone and update() has run, its slot reads as empty.
    EXPECT_FALSE(joysticks.read(0, r));
}

TEST(SdlJoysticks, PlainJoysticksUseTheirFirstAxesHatAndButtons) {
    SdlJoysticks joysticks;
    ASSERT_TRUE(joysticks.available()) << SDL_GetError();
    VirtualJoystick first(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 3, 1);
    VirtualJoystick second(SDL_JOYSTICK_TYPE_UNKNOWN, 0, 40, 0);
    ASSERT_TRUE(first.ok() && second.ok()) << SDL_GetError();
    first.axis(0, 100);
    first.hat(SDL_HAT_DOWN);
    first.button(2, true);
    for (int b = 0; b < 40; ++b) second.button(b, true);
    joysticks.update();
    JoystickReading r;
    ASSERT_TRUE(joysticks.read(0, r));
    // Axis 0 at 100 gives 32768 + 100 = 32868, the hat pointing down gives y 65535, and button
    // index 2 sets bit 2 (0b100).
    EXPECT_EQ(r, (JoystickReading{32868, 65535, 0b100}));
    ASSERT_TRUE(joysticks.read(1, r));
    // With 40 buttons held, only the first 32 fit in the mask, so every bit is set; a device with
    // no axes reads 32767 on both.
    EXPECT_EQ(r, (JoystickReading{32767, 32767, 0xFFFFFFFFu})); // no axes; 32 buttons at most

    // Slot assignment is stable: detaching the first device frees slot 0 without moving the second
    // out of slot 1.
    first.detach(); // the second keeps its slot; a new device takes the free one
    VirtualJoystick third(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 1, 0);
    joysticks.update();
    ASSERT_TRUE(joysticks.read(1, r));
    EXPECT_EQ(r.buttons, 0xFFFFFFFFu);
    EXPECT_TRUE(joysticks.read(0, r));
}

} // namespace
} // namespace qelmar::platform
