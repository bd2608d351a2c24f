// The state of the keyboard and the mouse buttons, read once per main-loop iteration.
#pragma once

#include <array>
#include <cstdint>

namespace qelmar::platform {

// Byte k is 0x80 while the key with the Windows virtual-key number k is down, else 0.
using KeyboardState = std::array<uint8_t, 256>;

class InputDevice {
  public:
    virtual ~InputDevice() = default;
    virtual void keyboard_state(KeyboardState& out) = 0;
};

} // namespace qelmar::platform
