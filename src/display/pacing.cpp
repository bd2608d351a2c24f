/*
 * Paces frame steps against a millisecond clock using a 16.16 fixed-point period and counts steps
 * and presented frames per clock second. pace runs once per frame step. It sleeps to the next
 * period boundary when early, and when late it moves the reference and may report a skip.
 * count_presented_frame feeds the count that pace rolls over each time the clock's second changes.
 */
#include "display/pacing.h"

#include "platform/clock.h"

namespace qelmar::display {

void FramePacing::reset_counters(uint32_t now) {
    window_start_ = now;
    step_count_ = presented_count_ = 0;
    steps_per_second_ = frames_per_second_ = 0;
}

void FramePacing::set_rate(uint32_t rate, uint32_t now) {
    rate_ = rate;
    // The counts so far become the last second's values, so the readings change at once rather
    // than after the next whole second.
    steps_per_second_ = step_count_;
    frames_per_second_ = presented_count_;
    step_count_ = presented_count_ = 0;
    window_start_ = now;
}

bool FramePacing::pace(platform::Clock& clock) {
    // The rate is never 0 here: FRAMERATE refuses it.
    uint32_t period16 = 65536000u / (rate_ ? rate_ : 60);
    uint32_t now = clock.now();
    frame_start_ = now;
    // The fraction of a millisecond is carried from frame to frame.
    accumulator_ = (accumulator_ & 0xFFFF) + period16;
    uint32_t period = accumulator_ >> 16;
    // Unsigned subtraction keeps the difference right across a clock wrap.
    uint32_t elapsed = now - reference_;
    bool skip = false;
    if (elapsed < period) {
        clock.sleep(period - elapsed);
        // The reference advances by exactly one period rather than to the wake-up time, so
        // oversleeping does not push back later frames.
        reference_ += period;
        frame_start_ = clock.now();
    } else {
        uint32_t late = elapsed - period;
        // A lateness of 250 ms or more counts as none, so one long stall does not trigger
        // skipping.
        if (late >= 250) late = 0;
        // At 60 Hz a skip needs about 48 to 51 ms of lateness, and only while skipping is
        // permitted.
        skip = late >= 3 * period && skip_permitted_ != 0;
        reference_ = frame_start_ = now + late;
    }
    // Counting windows end when the clock's thousands digit of milliseconds changes, not 1000 ms
    // after window_start_.
    if (frame_start_ / 1000 != window_start_ / 1000) {
        steps_per_second_ = step_count_;
        frames_per_second_ = presented_count_;
        presented_count_ = 0;
        window_start_ = frame_start_;
        step_count_ = 0;
    }
    ++step_count_;
    return skip;
}

} // namespace qelmar::display
