// Per input code: whether it is held, its counter (frame steps held, or, negative, since the
// release) and its press count.
#pragma once

#include <array>
#include <cstdint>

#include "input/input_codes.h"

namespace qelmar::input {

class InputCounters {
  public:
    static bool valid(int64_t code) { return code >= 0 && code < kCodeCount; }

    // One frame step of a code: a press sets the counter to 1 and counts the press, holding
    // counts up, a release sets -1, and a released code counts down.
    void transition(int code, bool down);

    bool held(int code) const { return held_[size_t(code)]; }
    int64_t counter(int code) const { return counters_[size_t(code)]; }
    int64_t presses(int code) const { return presses_[size_t(code)]; }

    // A script's write: a held code keeps only a positive value and a released one only a
    // negative value (anything else stores 0); whether the code is held does not change.
    void write_counter(int code, int64_t value);
    void set_presses(int code, int64_t value) { presses_[size_t(code)] = value; }

  private:
    std::array<bool, kCodeCount> held_{};
    std::array<int64_t, kCodeCount> counters_{};
    std::array<int64_t, kCodeCount> presses_{};
};

} // namespace qelmar::input
