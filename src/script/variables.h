// Script variables: numbered, typed, optionally multi-dimensional. Numbers below 1000 are system
// variables whose values the engine supplies; the table holds their declared types.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/compiled_files.h"

namespace qelmar::script {

enum VariableType : uint8_t { kNoType = 0, kInteger = 1, kReal = 2, kString = 3 };

inline constexpr int64_t kMaxElements = format::kMaxElements;
inline constexpr size_t kMaxElementText = 65534; // a string element's capacity is 16 bits wide
inline constexpr int kFirstScriptVariable = 1000;

struct Variable {
    uint8_t kind = 0; // kind byte from the variable file (the reset of VAROP selects by it)
    uint8_t type = kNoType;
    int8_t dimension_count = 0;
    std::array<int32_t, 8> dimensions{};
    int64_t element_count = 0;
    std::vector<int64_t> integers;
    std::vector<double> reals;
    std::vector<std::string> texts;

    bool has(int64_t element) const { return element >= 0 && element < element_count; }
};

// What filling a variable can fail with: 0, or the report code (101100, 101110).
struct FillResult {
    int error = 0;
};

class Variables {
  public:
    void reset(size_t count) {
        table_.clear();
        table_.resize(count);
    }
    size_t size() const { return table_.size(); }
    bool exists(int64_t number) const { return number >= 0 && uint64_t(number) < table_.size(); }
    Variable& at(int32_t number) { return table_[size_t(number)]; }
    const Variable& at(int32_t number) const { return table_[size_t(number)]; }

    // The element count the dimensions give: 0 when a dimension is 0 or negative, clamped above
    // the limit (the caller reports).
    static int64_t count_of(const Variable& v);

    // Gives the variable `type` and storage for its dimensions and stores `value` into every
    // element. Errors: 101100 (more than 4 000 000 elements), 101110 (no elements).
    int fill_integer(int32_t number, int64_t value);
    int fill_real(int32_t number, double value);
    int fill_text(int32_t number, std::string_view value);

    // Element access for script variables (number >= 1000); elements outside the variable read
    // as 0 / 0.0 / "" and are not written. The write functions return false for a variable of
    // the wrong type (the caller reports 101140).
    int64_t read_integer(int32_t number, int64_t element) const;
    double read_real(int32_t number, int64_t element) const;
    std::string_view read_text(int32_t number, int64_t element) const;
    bool write_integer(int32_t number, int64_t element, int64_t value);
    bool write_real(int32_t number, int64_t element, double value);
    bool write_text(int32_t number, int64_t element, std::string_view value);

  private:
    int prepare(Variable& v, uint8_t type);
    std::vector<Variable> table_;
};

} // namespace qelmar::script
