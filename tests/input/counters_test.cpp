// Input counters: transitions per frame step, press counts, the write rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "input/counters.h"

namespace qelmar::input {
namespace {

// Each case drives code 13 through one transition per frame step. A held step after a held one
// adds 1, and one after a release, or from 0, restarts at 1 and counts a press. A released step
// goes to -1 and then down. For example {true, false, true, true} gives 1, -1, 1 (second press),
// 2. Code 14 is never touched and stays 0.
TEST(InputCounters, CountHeldStepsUpAndReleasedStepsDown) {
    struct Case {
        std::vector<bool> downs; // one per frame step
        int64_t counter;
        int64_t presses;
    } cases[] = {
        {{}, 0, 0},
        {{false}, -1, 0},
        {{true}, 1, 1},
        {{true, true, true}, 3, 1},
        {{true, false}, -1, 1},
        {{true, false, false}, -2, 1},
        {{false, false, true}, 1, 1},
        {{true, false, true, true}, 2, 2},
    };
    for (const auto& c : cases) {
        InputCounters counters;
        for (bool down : c.downs) counters.transition(13, down);
        EXPECT_EQ(counters.counter(13), c.counter) << c.downs.size() << " steps";
        EXPECT_EQ(counters.presses(13), c.presses) << c.downs.size() << " steps";
        EXPECT_EQ(counters.counter(14), 0);
    }
}

// After one step the counter is 1 if held or -1 if released. A held code keeps a written value of
// 0 or more, and a released code keeps 0 or less. A value of the other sign is stored as 0, as in
// held with -3 or released with 5, and the write never changes the held flag.
TEST(InputCounters, WritesKeepOnlyValuesOfTheCodesSide) {
    struct Case {
        bool held;
        int64_t written, stored;
    } cases[] = {
        {true, 0, 0}, {true, -3, 0}, {true, 7, 7}, {false, 5, 0}, {false, 0, 0}, {false, -10, -10},
    };
    for (const auto& c : cases) {
        InputCounters counters;
        counters.transition(65, c.held);
        counters.write_counter(65, c.written);
        EXPECT_EQ(counters.counter(65), c.stored) << c.held << " " << c.written;
        EXPECT_EQ(counters.held(65), c.held);
    }
}

TEST(InputCounters, AHeldCodeWrittenZeroCountsOneAgain) {
    InputCounters counters;
    counters.transition(32, true);
    counters.transition(32, true);
    // Held twice gives 2, and the write sets 0. The next held step restarts at 1, but since the
    // code went from held to held, the press count stays 1.
    counters.write_counter(32, 0);
    counters.transition(32, true);
    EXPECT_EQ(counters.counter(32), 1);
    EXPECT_EQ(counters.presses(32), 1); // no new press
}

// Counters and press counts use wrapping arithmetic. One held step past INT64_MAX gives INT64_MIN,
// and one released step below INT64_MIN gives INT64_MAX.
TEST(InputCounters, WrittenExtremesWrapInsteadOfOverflowing) {
    InputCounters counters;
    counters.transition(1, true);
    counters.write_counter(1, INT64_MAX);
    counters.transition(1, true);
    EXPECT_EQ(counters.counter(1), INT64_MIN);
    counters.transition(2, false);
    counters.write_counter(2, INT64_MIN);
    counters.transition(2, false);
    EXPECT_EQ(counters.counter(2), INT64_MAX);
    counters.set_presses(3, INT64_MAX);
    counters.transition(3, true);
    EXPECT_EQ(counters.presses(3), INT64_MIN);
}

} // namespace
} // namespace qelmar::input
