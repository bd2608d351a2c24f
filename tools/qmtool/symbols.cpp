#include "qmtool/symbols.h"

#include <array>
#include <vector>

namespace qelmar::qmtool {
namespace {

constexpr int kSystemVariables = 548;

// Names of the system variables by number; the series of the input states are numbered.
const std::array<std::string, kSystemVariables>& names() {
    static const std::array<std::string, kSystemVariables> table = [] {
        std::array<std::string, kSystemVariables> t;
        const std::vector<std::pair<int, const char*>> single = {
            {0, "DATE"}, {1, "CLOCK"}, {2, "OSVERSION"}, {3, "DXVERSION"}, {4, "SOUNDON"},
            {5, "MEMORYTOTAL"}, {6, "MEMORYLOAD"}, {7, "MEMORYFREE"}, {9, "READONLY"},
            {10, "PI"}, {11, "DEBUG"}, {12, "ARG"}, {13, "ARGCOUNT"}, {14, "DROPFILE"},
            {15, "DROPCOUNT"}, {48, "LOOPCOUNT"}, {50, "REFINT"}, {51, "REFREAL"},
            {52, "REFSTR"}, {53, "PARAM"}, {54, "PARAMREAL"}, {55, "PARAMSTR"},
            {56, "PARAMCOUNT"}, {60, "RESULT"}, {61, "RESULTREAL"}, {62, "RESULTSTR"},
            {63, "RESULTCOUNT"}, {67, "THREADPARAM"}, {68, "THREADPARAMREAL"},
            {69, "THREADPARAMSTR"}, {70, "REFTYPE"}, {103, "EXEFOLDER"}, {104, "WORKFOLDER"},
            {105, "SAVEFOLDER"}, {106, "APPDATAFOLDER"}, {107, "DOCUMENTSFOLDER"},
            {108, "VERSION"}, {109, "LOOPCOUNTER"}, {110, "PASSCOUNTER"}, {111, "PLAYTIME"},
            {112, "SAVEFOLDERMODE"}, {113, "D3D"}, {114, "DESKTOPDEPTH"},
            {115, "DESKTOPWIDTH"}, {116, "DESKTOPHEIGHT"}, {117, "WINDOWEVENT1"},
            {118, "WINDOWEVENT2"}, {119, "WINDOWEVENT3"}, {120, "WINDOWEVENT4"},
            {121, "SETTINGSWITCH"}, {122, "MESSAGETEXT"}, {123, "MESSAGEITEMS"},
            {124, "SUMMARYCOUNT"}, {125, "THREADNAME"}, {126, "THREADCOUNT"}, {127, "CHAR"},
            {128, "LAYERFOLDER"}, {129, "SOUNDFOLDER"}, {130, "THREADFOLDER"},
            {131, "MENUFOLDER"}, {132, "MENUCOMMAND"}, {133, "MOUSEX"}, {138, "MOUSEY"},
            {144, "INPUT"}, {145, "LASTKEY"}, {146, "LASTBUTTON"}, {280, "JOYBUTTON"},
            {414, "JOYBUTTONPRESS"}, {547, "JOYBUTTONCODE"},
        };
        for (const auto& [n, name] : single) t[size_t(n)] = name;
        for (int w = 0; w < 4; ++w) {
            t[size_t(134 + w)] = "MOUSEX" + std::to_string(w);
            t[size_t(139 + w)] = "MOUSEY" + std::to_string(w);
        }
        for (int n = 0; n <= 128; ++n) {
            t[size_t(147 + n)] = "KEY" + std::to_string(n);
            t[size_t(281 + n)] = "KEYPRESS" + std::to_string(n);
            if (n < 128) t[size_t(415 + n)] = "KEYCODE" + std::to_string(n);
        }
        const char* directions[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
        for (int d = 0; d < 4; ++d) {
            t[size_t(276 + d)] = std::string("JOY") + directions[d];
            t[size_t(410 + d)] = std::string("JOY") + directions[d] + "PRESS";
            t[size_t(543 + d)] = std::string("JOY") + directions[d] + "CODE";
        }
        for (auto& name : t)
            if (!name.empty()) name = "SYS." + name;
        return t;
    }();
    return table;
}

} // namespace

StaticType static_type_of(uint8_t type) {
    switch (type) {
    case 1: return StaticType::Int;
    case 2: return StaticType::Real;
    case 3: return StaticType::Str;
    default: return StaticType::Any;
    }
}

std::string_view system_variable_name(int number) {
    if (number < 0 || number >= kSystemVariables) return {};
    return names()[size_t(number)];
}

int system_variable_number(std::string_view name) {
    static const std::map<std::string, int, std::less<>> numbers = [] {
        std::map<std::string, int, std::less<>> m;
        for (int n = 0; n < kSystemVariables; ++n)
            if (!names()[size_t(n)].empty()) m[names()[size_t(n)]] = n;
        return m;
    }();
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

bool Symbols::Scope::declare(const std::string& name, VariableSymbol symbol) {
    if (!by_name.emplace(name, symbol).second) return false;
    by_number.emplace(symbol.number, name);
    return true;
}

const std::string* Symbols::Scope::name_of(int number) const {
    auto it = by_number.find(number);
    return it == by_number.end() ? nullptr : &it->second;
}

bool Symbols::declare_global(const std::string& name, VariableSymbol symbol) {
    return globals_.declare(name, symbol);
}

bool Symbols::declare_local(int script, const std::string& name, VariableSymbol symbol) {
    return locals_[script].declare(name, symbol);
}

std::optional<VariableSymbol> Symbols::find(std::string_view name, int script) const {
    if (auto scope = locals_.find(script); scope != locals_.end()) {
        if (auto it = scope->second.by_name.find(name); it != scope->second.by_name.end())
            return it->second;
    }
    if (auto it = globals_.by_name.find(name); it != globals_.by_name.end()) return it->second;
    int number = system_variable_number(name);
    if (number >= 0) {
        auto type = types_.find(number);
        return VariableSymbol{number, type == types_.end() ? uint8_t(0) : type->second};
    }
    return std::nullopt;
}

StaticType Symbols::type_of(int number) const {
    auto it = types_.find(number);
    return it == types_.end() ? StaticType::Any : static_type_of(it->second);
}

std::string Symbols::name_for(int number, int script) const {
    // A name only serves when no local of the script hides it.
    auto usable = [&](const std::string* name) { return name && find(*name, script)->number == number; };
    if (auto scope = locals_.find(script); scope != locals_.end()) {
        const std::string* name = scope->second.name_of(number);
        if (usable(name)) return *name;
    }
    const std::string* name = globals_.name_of(number);
    if (usable(name)) return *name;
    std::string system(system_variable_name(number));
    if (!system.empty() && usable(&system)) return system;
    return "$" + std::to_string(number);
}

} // namespace qelmar::qmtool
