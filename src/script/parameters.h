// The parameter area: what the parameter fetch leaves for a command handler, by slot number.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/commands.h"
#include "script/evaluator.h"


namespace qelmar::script {

class Runtime;

struct Parameter {
    uint8_t slot = 0;
    uint8_t expression_type = 0;
    uint8_t assignment = 0;
    int64_t number = 0;
    std::string text; // 4096-byte capacity, kept for the run
    std::span<const uint8_t> code; // the expression code (what raw parameters get)
    VariableReference ref;
};

class ParameterArea {
  public:
    ParameterArea() : positions_(257) {}

    bool given(int slot) const { return slot >= 0 && slot < 256 && map_[size_t(slot)] != 0; }
    // Only for slots that are given.
    const Parameter& at(int slot) const { return positions_[map_[size_t(slot)]]; }
    // The parameter of the instruction's i-th argument record (1 to count()).
    const Parameter& position(int i) const { return positions_[size_t(i)]; }
    int64_t number(int slot) const { return at(slot).number; }
    uint32_t low32(int slot) const { return uint32_t(uint64_t(number(slot))); }
    const std::string& text(int slot) const { return at(slot).text; }
    int count() const { return count_; }

  private:
    friend int fetch_parameters(Runtime& rt, format::Command command, bool gosub);
    std::array<uint8_t, 256> map_{};
    std::vector<Parameter> positions_; // position 1..n; 0 unused
    int count_ = 0;
};

// Fills the parameter area for the current instruction of command `command`, checking numeric
// values against their range classes. Returns 0, or -1 after a report. `gosub`: texts are always
// evaluated with integer arithmetic.
int fetch_parameters(Runtime& rt, format::Command command, bool gosub = false);

// The relative forms of numeric parameters: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide
// (by 0: unchanged). The bounded forms clamp only towards the side the operator moves.
int64_t apply_operator(uint8_t op, int64_t current, int64_t value);
int64_t apply_operator_min(uint8_t op, int64_t current, int64_t value, int64_t minimum);
int64_t apply_operator_min_max(uint8_t op, int64_t current, int64_t value, int64_t minimum,
                               int64_t maximum);

// Checks a value against a range class: 0 when accepted, else the report code (the minimum and
// maximum to report are filled in).
int check_range_class(uint8_t range_class, int64_t value, int main_width, int main_height,
                      int64_t& minimum, int64_t& maximum);

} // namespace qelmar::script
