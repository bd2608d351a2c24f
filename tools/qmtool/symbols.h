// The names of variables: the game's globals, each script's locals and the system variables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::qmtool {

// What the compiler knows of an expression's value before the game runs.
enum class StaticType : uint8_t { Any, Int, Real, Str };

// The static type of a variable of a type byte (1 integer, 2 real, 3 string; others: Any).
StaticType static_type_of(uint8_t variable_type);

// The name of system variable n ("SYS.DATE"), or "" when it has none.
std::string system_variable_name(int number);
// The number of a system variable name, or -1.
int system_variable_number(std::string_view name);

struct VariableSymbol {
    int number = 0;
    uint8_t type = 0; // the type byte of its declaration
};

class Symbols {
  public:
    // Declares a name at the game level or in one script; false when the scope already has it.
    bool declare_global(const std::string& name, VariableSymbol symbol);
    bool declare_local(int script, const std::string& name, VariableSymbol symbol);
    // Records the type byte of a variable record (the last record of a number wins).
    void record_type(int number, uint8_t type) {
        if (number >= 0 && size_t(number) < types_.size()) types_[size_t(number)] = type;
    }

    // A name as a script sees it: its locals, the globals, then the system variables.
    std::optional<VariableSymbol> find(std::string_view name, int script) const;
    // The type of a variable by its number (Any when no record declares it).
    StaticType type_of(int number) const;
    // The name under which `script` sees variable `number`, or "$number".
    std::string name_for(int number, int script) const;

  private:
    struct Scope {
        std::map<std::string, VariableSymbol, std::less<>> by_name;
        std::map<int, std::string> by_number; // the first name declared for a number
        bool declare(const std::string& name, VariableSymbol symbol);
        const std::string* name_of(int number) const;
    };
    Scope globals_;
    std::map<int, Scope> locals_;
    // By variable number (a 16-bit field of the record); 0, no record, reads as Any.
    std::vector<uint8_t> types_ = std::vector<uint8_t>(0x10000);
};

} // namespace qelmar::qmtool
