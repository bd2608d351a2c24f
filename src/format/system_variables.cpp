/*
 * Builds, on first use, one table of kSystemVariableCount entries: first the named variables from
 * the X-macro list, then the numbered series, then every number still without a type is set to
 * integer, and last the writable flags. system_variable reads the table with a range check.
 * system_variable_number builds a name-to-number map from the same table on its first call.
 */
#include "format/system_variables.h"

#include <array>
#include <map>

namespace qelmar::format {
namespace {

using Table = std::array<SystemVariableInfo, kSystemVariableCount>;

Table build_table() {
    Table t;
    // Each call overwrites the entry, so a later set for the same number would replace an earlier
    // one.
    auto set = [&](int32_t n, std::string name, ValueType type) {
        t[size_t(n)].name = std::move(name);
        t[size_t(n)].type = type;
    };
// Each X entry of the list becomes one set call with its number, name and type.
#define QELMAR_SYSTEM_VARIABLE_ENTRY(id, number, name, type) set(number, name, ValueType::type);
    QELMAR_SYSTEM_VARIABLES(QELMAR_SYSTEM_VARIABLE_ENTRY)
#undef QELMAR_SYSTEM_VARIABLE_ENTRY
    for (int w = 0; w < 4; ++w) {
        set(SystemSeries::MouseXOfWindow + w, "MOUSEX" + std::to_string(w), ValueType::Integer);
        set(SystemSeries::MouseYOfWindow + w, "MOUSEY" + std::to_string(w), ValueType::Integer);
    }
    // n runs to 128 inclusive: KEY0 to KEY128 end at 147 + 128 = 275, just below JoyDirection at
    // 276, and KEYPRESS128 ends at 409. KEYCODE stops at 127, which is 542, just below
    // JoyDirectionCode at 543.
    for (int n = 0; n <= 128; ++n) {
        set(SystemSeries::Key + n, "KEY" + std::to_string(n), ValueType::Integer);
        set(SystemSeries::KeyPress + n, "KEYPRESS" + std::to_string(n), ValueType::Integer);
        if (n < 128)
            set(SystemSeries::KeyCode + n, "KEYCODE" + std::to_string(n), ValueType::Integer);
    }
    // The array order fixes the numbers: JoyDirection + 2 = 278 is JOYLEFT.
    const char* directions[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
    for (int d = 0; d < 4; ++d) {
        std::string joy = std::string("JOY") + directions[d];
        set(SystemSeries::JoyDirection + d, joy, ValueType::Integer);
        set(SystemSeries::JoyDirectionPress + d, joy + "PRESS", ValueType::Integer);
        set(SystemSeries::JoyDirectionCode + d, joy + "CODE", ValueType::Integer);
    }
    // Every other number is declared as an integer variable that reads 0.
    for (auto& entry : t)
        if (entry.type == ValueType::None) entry.type = ValueType::Integer;
    // What a script may assign: the window and menu event values, the dropped-file count, the
    // message texts, two of the folders, and the input counters, press counts and last inputs.
    for (int32_t n : {DropCount, WindowEvent1, WindowEvent2, WindowEvent3, WindowEvent4, MessageText,
                      MessageItems, LayerFolder, MenuFolder, MenuCommand})
        t[size_t(n)].writable = true;
    // Covers 144 to 414: INPUT, LASTKEY, LASTBUTTON, the KEY series, the joystick directions and
    // buttons, the KEYPRESS series and the joystick press values.
    for (int32_t n = Input; n < SystemSeries::KeyCode; ++n) t[size_t(n)].writable = true;
    return t;
}

// The function-local static is built once on the first call; later calls return the same table.
const Table& table() {
    static const Table t = build_table();
    return t;
}

} // namespace

// A number outside 0 to 547 gets a static entry with no name, type None and not writable. A number
// inside that range but without a name, such as 8, reads as an unnamed integer.
const SystemVariableInfo& system_variable(int32_t number) {
    static const SystemVariableInfo none;
    return number >= 0 && number < kSystemVariableCount ? table()[size_t(number)] : none;
}

int32_t system_variable_number(std::string_view name) {
    // The transparent comparator lets find take a string_view without building a string. Unnamed
    // numbers, such as Constant999 at 49, get no key.
    static const std::map<std::string, int32_t, std::less<>> numbers = [] {
        std::map<std::string, int32_t, std::less<>> m;
        for (int32_t n = 0; n < kSystemVariableCount; ++n)
            if (!table()[size_t(n)].name.empty()) m.emplace(table()[size_t(n)].name, n);
        return m;
    }();
    auto it = numbers.find(name);
    // Unknown names give -1; the lookup is case-sensitive, so names must be given in capitals.
    return it == numbers.end() ? -1 : it->second;
}

} // namespace qelmar::format
