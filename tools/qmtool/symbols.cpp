/*
 * Resolves variable names in both directions. Each Scope pairs a name-to-symbol map with a
 * number-to-first-name map; the globals share one Scope, and each script number gets its own Scope
 * on its first local declaration. find looks in the locals, then the globals, then the SYS. names.
 * name_for reverses this and accepts a name only if looking it up again from the same script gives
 * back the same number.
 */
#include "qmtool/symbols.h"

#include "format/system_variables.h"

namespace qelmar::qmtool {

StaticType static_type_of(uint8_t type) {
    switch (type) {
    case 1: return StaticType::Int;
    case 2: return StaticType::Real;
    case 3: return StaticType::Str;
    default: return StaticType::Any;
    }
}

std::string system_variable_name(int number) {
    const std::string& name = format::system_variable(number).name;
    return name.empty() ? std::string() : "SYS." + name;
}

int system_variable_number(std::string_view name) {
    if (!name.starts_with("SYS.")) return -1;
    return format::system_variable_number(name.substr(4));
}

bool Symbols::Scope::declare(const std::string& name, VariableSymbol symbol) {
    // A duplicate name is rejected and leaves both maps untouched. A second name for an already
    // named number is accepted, but emplace keeps the first name in by_number.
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
        // A system variable gets its type byte from the recorded types. A number outside the table
        // gets 0, which static_type_of maps to Any.
        return VariableSymbol{number, size_t(number) < types_.size() ? types_[size_t(number)] : uint8_t(0)};
    }
    return std::nullopt;
}

StaticType Symbols::type_of(int number) const {
    return number >= 0 && size_t(number) < types_.size() ? static_type_of(types_[size_t(number)])
                                                         : StaticType::Any;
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
