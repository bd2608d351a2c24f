#include <gtest/gtest.h>

#include "display/pacing.h"
#include "platform/clock.h"

namespace qelmar::display {
namespace {

TEST(FramePacing, SixtyFramesPerSecondStepsBySixteenAndSeventeen) {
    auto clock = platform::make_virtual_clock();
    FramePacing pacing;
    pacing.reset_times();
    // 65 536 000 / 60 = 1 092 266 (truncated): 16.666 ms in 16.16 fixed point, the fraction
    // carried from step to step.
    const uint32_t expected[] = {0, 16, 33, 49, 66, 83, 99, 116};
    for (uint32_t t : expected) {
        EXPECT_EQ(clock->now(), t);
        EXPECT_FALSE(pacing.pace(*clock));
    }
    for (int i = 8; i < 60; ++i) pacing.pace(*clock);
    // 60 × 1 092 266 = 65 535 960, which is 999.99 ms: the truncated period loses the last ms.
    EXPECT_EQ(clock->now(), 999u);
}

TEST(FramePacing, LatenessSkipsDrawingOnceAndLongStallsAreForgiven) {
    auto clock = platform::make_virtual_clock();
    FramePacing pacing;
    pacing.reset_times();
    pacing.pace(*clock); // reference 16, clock 16
    clock->sleep(16 + 17 + 60); // this step ran 60 ms late against a 17 ms period
    EXPECT_TRUE(pacing.pace(*clock)) << "late by 3 periods or more: skip the next drawing";
    uint32_t t = clock->now();
    EXPECT_EQ(t, 109u); // no sleep when late
    // The reference was set to now + late (185), ahead of the clock: the next step sees a
    // wrapped, huge lateness, forgives it and draws without sleeping.
    EXPECT_FALSE(pacing.pace(*clock));
    EXPECT_EQ(clock->now(), 109u);

    FramePacing stalled;
    auto clock2 = platform::make_virtual_clock();
    stalled.reset_times();
    stalled.pace(*clock2);
    clock2->sleep(400); // 383 ms late
    EXPECT_FALSE(stalled.pace(*clock2)) << "250 ms or more late counts as not late at all";
    EXPECT_EQ(clock2->now(), 416u);
    // With lateness forgiven the reference is now itself: the next step sleeps a full period.
    stalled.pace(*clock2);
    EXPECT_EQ(clock2->now(), 432u);

    FramePacing no_skip;
    no_skip.set_skip_permitted(0);
    auto clock3 = platform::make_virtual_clock();
    no_skip.reset_times();
    no_skip.pace(*clock3);
    clock3->sleep(200);
    EXPECT_FALSE(no_skip.pace(*clock3));
}

TEST(FramePacing, CountsStepsPerSecond) {
    auto clock = platform::make_virtual_clock();
    FramePacing pacing;
    pacing.reset_times();
    pacing.reset_counters(0);
    for (int i = 0; i < 61; ++i) {
        pacing.pace(*clock);
        pacing.count_presented_frame();
    }
    // Steps whose frame start fell in the first second: 0 ms up to 999 ms.
    EXPECT_EQ(pacing.steps_last_second(), 60u);
    EXPECT_EQ(pacing.frames_last_second(), 60u);
    pacing.set_rate(30, clock->now());
    EXPECT_EQ(pacing.rate(), 30u);
    EXPECT_EQ(pacing.steps_last_second(), 1u);
}

} // namespace
} // namespace qelmar::display
