/*
 * Maps SDL joysticks and game controllers onto a fixed array of slots and turns each into a
 * JoystickReading. update() must run before read(): it pumps SDL's joystick state, frees the slots
 * of detached devices and opens every attached device not yet in a slot. A device that SDL
 * recognizes as a game controller is read through its mapping (read_controller), and any other
 * through its raw axes, hat and buttons (read_joystick). Both map the stick onto 0..65535 and let
 * the D-pad or hat override it.
 */
#include "platform/sdl/sdl_joysticks.h"

#include <algorithm>

namespace qelmar::platform {
namespace {

// These are the two ends of the range that position() produces; a pressed pad direction pins its
// axis to one of them.
constexpr uint32_t kLow = 0, kHigh = 65535;

// SDL's axis range -32768..32767 onto 0..65535: SDL's resting 0 reads 32768.
uint32_t position(Sint16 value) {
    // Adding in int32_t keeps the sum from wrapping, so -32768 + 32768 = 0 and 32767 + 32768 =
    // 65535.
    return uint32_t(int32_t(value) + 32768);
}

// A D-pad or hat pressed to one side overrides the stick on that axis.
void apply_pad(JoystickReading& r, bool up, bool down, bool left, bool right) {
    // Left wins over right and up over down when both are reported; an axis with neither side
    // pressed keeps the stick's value.
    if (left)
        r.x = kLow;
    else if (right)
        r.x = kHigh;
    if (up)
        r.y = kLow;
    else if (down)
        r.y = kHigh;
}

} // namespace

SdlJoysticks::SdlJoysticks() {
    // On failure update() and the destructor do nothing, so every slot stays empty and read()
    // always returns false.
    available_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlJoysticks::~SdlJoysticks() {
    if (!available_) return;
    // Every slot is closed before the subsystem that owns the handles is shut down.
    for (Slot& s : slots_) close(s);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlJoysticks::close(Slot& slot) {
    // The controller owns the joystick handle that open_device took from it, so only the
    // controller is closed.
    if (slot.controller)
        SDL_GameControllerClose(slot.controller);
    else if (slot.joystick)
        SDL_JoystickClose(slot.joystick);
    // A null joystick marks the slot free for open_device, and id goes back to -1.
    slot = Slot{};
}

void SdlJoysticks::open_device(int device_index) {
    // A device takes the lowest free slot; when all kJoystickSlots are taken, it is not opened.
    for (Slot& s : slots_) {
        if (s.joystick) continue;
        // Opening by mapping comes first; if it fails, joystick stays null and the raw open below
        // is tried.
        if (SDL_IsGameController(device_index)) {
            s.controller = SDL_GameControllerOpen(device_index);
            s.joystick = s.controller ? SDL_GameControllerGetJoystick(s.controller) : nullptr;
        }
        if (!s.joystick) s.joystick = SDL_JoystickOpen(device_index);
        if (s.joystick) s.id = SDL_JoystickInstanceID(s.joystick);
        // The loop stops at the first free slot even if both opens failed, which leaves the slot
        // empty for the next update() to retry.
        return;
    }
}

void SdlJoysticks::update() {
    if (!available_) return;
    SDL_JoystickUpdate();
    // Departed devices are freed first, so their slots can go to devices found in the same pass.
    for (Slot& s : slots_)
        if (s.joystick && !SDL_JoystickGetAttached(s.joystick)) close(s);
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool open = false;
        // A device counts as already open when its instance id matches an occupied slot, so a
        // device is never opened twice.
        for (const Slot& s : slots_) open = open || (s.joystick && s.id == id);
        if (!open) open_device(i);
    }
}

bool SdlJoysticks::read(int slot, JoystickReading& out) const {
    // An out-of-range or empty slot returns false and leaves out untouched.
    if (slot < 0 || slot >= kJoystickSlots || !slots_[size_t(slot)].joystick) return false;
    const Slot& s = slots_[size_t(slot)];
    out = s.controller ? read_controller(s.controller) : read_joystick(s.joystick);
    return true;
}

JoystickReading read_controller(SDL_GameController* c) {
    JoystickReading r;
    r.x = position(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    r.y = position(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    auto pressed = [c](SDL_GameControllerButton b) {
        return SDL_GameControllerGetButton(c, b) != 0;
    };
    apply_pad(r, pressed(SDL_CONTROLLER_BUTTON_DPAD_UP), pressed(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
              pressed(SDL_CONTROLLER_BUTTON_DPAD_LEFT), pressed(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    const SDL_GameControllerButton buttons[] = {SDL_CONTROLLER_BUTTON_A,
                                                SDL_CONTROLLER_BUTTON_B,
                                                SDL_CONTROLLER_BUTTON_X,
                                                SDL_CONTROLLER_BUTTON_Y,
                                                SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                SDL_CONTROLLER_BUTTON_BACK,
                                                SDL_CONTROLLER_BUTTON_START,
                                                SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    // A starts at bit 0, so the header's buttons 1..10 are bits 0..9 and the triggers are bits 10
    // and 11.
    uint32_t bit = 1;
    for (SDL_GameControllerButton b : buttons) {
        if (pressed(b)) r.buttons |= bit;
        bit <<= 1;
    }
    // A trigger counts as pressed beyond half its travel.
    for (SDL_GameControllerAxis a :
         {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        // SDL triggers report 0..32767, so a trigger counts as pressed from 16384 up.
        if (SDL_GameControllerGetAxis(c, a) > 16383) r.buttons |= bit;
        bit <<= 1;
    }
    return r;
}

JoystickReading read_joystick(SDL_Joystick* j) {
    JoystickReading r;
    if (SDL_JoystickNumAxes(j) > 0) r.x = position(SDL_JoystickGetAxis(j, 0));
    if (SDL_JoystickNumAxes(j) > 1) r.y = position(SDL_JoystickGetAxis(j, 1));
    if (SDL_JoystickNumHats(j) > 0) {
        Uint8 hat = SDL_JoystickGetHat(j, 0);
        // Each masked hat bit is non-zero when set and becomes true in apply_pad's bool
        // parameters.
        apply_pad(r, hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
    }
    // Only buttons 0..31 fit the 1u << b shifts; a joystick with 40 buttons reports its first 32,
    // and a negative count skips the loop.
    int count = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < count; ++b)
        if (SDL_JoystickGetButton(j, b)) r.buttons |= 1u << b;
    return r;
}

} // namespace qelmar::platform
