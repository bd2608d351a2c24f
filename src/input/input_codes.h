// The input codes: one signed counter per key, mouse button, mouse event and joystick control,
// and the keys that the per-frame update scans.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelmar::input {

inline constexpr int kCodeCount = 1024;

enum Code : int {
    AnyKey = 0, // held while any scanned key is down
    LeftButton = 1,
    RightButton = 2,
    MiddleButton = 4,
    ExtraButton1 = 5, // also the wheel turned forward
    ExtraButton2 = 6, // also the wheel turned backward
    MouseMoved = 7,
};

inline constexpr int kJoystickCount = 16;
inline constexpr int kJoystickButtons = 32;
inline constexpr int kCodesPerJoystick = 36; // 4 directions, 32 buttons

enum Direction : int { Up = 0, Down = 1, Left = 2, Right = 3 };

constexpr int joystick_direction_code(int joystick, int direction) {
    return 384 + kCodesPerJoystick * joystick + direction;
}
// `button` counts from 0 (the joystick's button 1).
constexpr int joystick_button_code(int joystick, int button) {
    return 388 + kCodesPerJoystick * joystick + button;
}

// Windows virtual-key numbers the input handling treats specially.
namespace vk {
inline constexpr int Shift = 0x10, Control = 0x11, Menu = 0x12; // either side
inline constexpr int LeftShift = 0xA0, RightShift = 0xA1;
inline constexpr int LeftControl = 0xA2, RightControl = 0xA3;
inline constexpr int LeftMenu = 0xA4, RightMenu = 0xA5;
inline constexpr int Return = 0x0D, F10 = 0x79;
} // namespace vk

// The 117 keys the per-frame update scans, in its order.
inline constexpr auto kScannedKeys = [] {
    constexpr std::pair<int, int> ranges[] = {
        {8, 9},    {13, 13},   {16, 19},   {27, 27},   {32, 40},   {44, 57},  {65, 90},
        {96, 135}, {144, 145}, {160, 165}, {186, 192}, {219, 222}, {226, 226}};
    std::array<uint8_t, 117> keys{};
    size_t n = 0;
    for (auto [first, last] : ranges)
        for (int k = first; k <= last; ++k) keys[n++] = uint8_t(k);
    return keys;
}();

} // namespace qelmar::input
