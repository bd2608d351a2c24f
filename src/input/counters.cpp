#include "input/counters.h"

namespace qelmar::input {
namespace {

// Scripts may write any value: the counts wrap like the 64-bit registers they model.
int64_t wrapping_add(int64_t value, int64_t step) {
    return int64_t(uint64_t(value) + uint64_t(step));
}

} // namespace

void InputCounters::transition(int code, bool down) {
    size_t c = size_t(code);
    if (held_[c]) {
        if (down)
            counters_[c] = wrapping_add(counters_[c], 1);
        else {
            counters_[c] = -1;
            held_[c] = false;
        }
    } else if (down) {
        counters_[c] = 1;
        held_[c] = true;
        presses_[c] = wrapping_add(presses_[c], 1);
    } else {
        counters_[c] = wrapping_add(counters_[c], -1);
    }
}

void InputCounters::write_counter(int code, int64_t value) {
    size_t c = size_t(code);
    bool keeps = held_[c] ? value > 0 : value < 0;
    counters_[c] = keeps ? value : 0;
}

} // namespace qelmar::input
