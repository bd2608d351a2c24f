/*
 * Translates an SDL scancode, which names a physical key position, into the engine's Windows
 * virtual-key number. Contiguous runs of letters, digits, function keys and keypad digits are
 * computed as an offset from the first scancode of each run, and every other known key is listed
 * one by one in the switch.
 */
#include "platform/sdl/sdl_keys.h"

namespace qelmar::platform {

// Keys are taken by their place on the board (the US layout), as the scancode gives them; the
// modifier keys by side (the engine adds the sideless numbers 16 to 18 itself).
int virtual_key_of(SDL_Scancode code) {
    // Letters become their uppercase ASCII code; SDL_SCANCODE_C is two past A, giving 'A' + 2 =
    // 'C'.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    // SDL places 0 after 9 in its digit run, so 1..9 are computed here and 0 is handled on its own
    // line.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0) return '0';
    // F1..F12 map to 0x70..0x7B, so F5, which is 4 past F1, gives 0x74. F13 does not follow F12
    // among SDL scancodes, so F13..F24 need their own run starting at 0x7C.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 0x70 + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return 0x7C + (code - SDL_SCANCODE_F13);
    // Keypad 1..9 map to 0x61..0x69; keypad 0 does not sit before keypad 1 in SDL's order, so it
    // is a case in the switch.
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return 0x61 + (code - SDL_SCANCODE_KP_1);
    switch (code) {
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    // Both Enter keys give the same number, so the engine cannot tell them apart.
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_HELP: return 0x2F;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    // The keypad comma and the separator key share one number.
    case SDL_SCANCODE_KP_COMMA:
    case SDL_SCANCODE_SEPARATOR: return 0x6C;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return 0xDC; // ISO boards have it in the same place
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH: // the key beside the left shift of ISO boards
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2; // the backslash/underscore key of Japanese boards
    case SDL_SCANCODE_INTERNATIONAL2: return 0xF2; // katakana/hiragana
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC; // yen
    case SDL_SCANCODE_INTERNATIONAL4: return 0x1C; // henkan (convert)
    case SDL_SCANCODE_INTERNATIONAL5: return 0x1D; // muhenkan (no conversion)
    case SDL_SCANCODE_LANG1: return 0x15;
    case SDL_SCANCODE_LANG2: return 0x19;
    // Any scancode not matched above, such as the media keys, falls through to 0.
    default: return 0;
    }
}

} // namespace qelmar::platform
