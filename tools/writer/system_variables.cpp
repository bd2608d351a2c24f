/*
 * Maps system variable numbers 0 to 547 to a type code, then declares all 548 numbers with scope 3
 * in the game's variable list.
 */
#include "writer/system_variables.h"

namespace qelmar::writer {

uint8_t system_variable_type(int n) {
    switch (n) {
    case 10: case 51: case 54: case 61: case 68: return 2;
    case 12: case 14: case 52: case 55: case 62: case 69: case 103: case 104: case 105: case 106:
    case 107: case 122: case 123: case 125: case 127: case 128: case 129: case 130: case 131:
        return 3;
    // Any in-range number not listed above is an integer (1), and anything outside 0 to 547 gives
    // 0.
    default: return n >= 0 && n < 548 ? 1 : 0;
    }
}

void declare_system_variables(Game& game) {
    for (int n = 0; n < 548; ++n) {
        VariableDecl v;
        v.scope = 3;
        v.number = uint16_t(n);
        v.type = system_variable_type(n);
        game.variables.push_back(v);
    }
}

} // namespace qelmar::writer
