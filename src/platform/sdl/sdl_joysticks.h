// SDL joysticks and game controllers as the engine's 16 joystick slots, plugged in and pulled
// out while the game runs.
#pragma once

#include <SDL.h>

#include <array>

#include "platform/input.h"

namespace qelmar::platform {

class SdlJoysticks {
  public:
    // Starts SDL's joystick and game controller support; `available()` tells whether it did.
    SdlJoysticks();
    ~SdlJoysticks();
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    bool available() const { return available_; }
    // Closes the slots of devices that are gone and gives new devices the lowest free slots.
    void update();
    // False when the slot is empty.
    bool read(int slot, JoystickReading& out) const;

  private:
    struct Slot {
        SDL_Joystick* joystick = nullptr;
        SDL_GameController* controller = nullptr; // set when SDL knows the device's layout
        SDL_JoystickID id = -1;
    };
    void open_device(int device_index);
    static void close(Slot& slot);

    bool available_ = false;
    std::array<Slot, kJoystickSlots> slots_{};
};

// A game controller: the left stick and the D-pad move, A B X Y are buttons 1 to 4, the
// shoulders 5 and 6, back 7, start 8, the stick presses 9 and 10, the triggers 11 and 12.
JoystickReading read_controller(SDL_GameController* controller);
// Any other joystick: axes 0 and 1 and the first hat move, its buttons in order.
JoystickReading read_joystick(SDL_Joystick* joystick);

} // namespace qelmar::platform
