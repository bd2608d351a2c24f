// Frame pacing: sleeps out the rest of each frame period, decides when drawing is skipped, and
// counts frame steps and presented frames per second.
#pragma once

#include <cstdint>

namespace qelmar::platform {
class Clock;
}

namespace qelmar::display {

class FramePacing {
  public:
    // Sleeps as needed; returns true when the next frame step is to skip drawing.
    bool pace(platform::Clock& clock);

    // Restarts the counters (start-up).
    void reset_times() { reference_ = frame_start_ = 0; }
    void reset_counters(uint32_t now);

    // FRAMERATE: a new rate restarts the frames-per-second counting.
    void set_rate(uint32_t rate, uint32_t now);
    void set_skip_permitted(uint32_t permitted) { skip_permitted_ = permitted; }
    uint32_t rate() const { return rate_; }

    void count_presented_frame() { ++presented_count_; }
    uint32_t steps_last_second() const { return steps_per_second_; }
    uint32_t frames_last_second() const { return frames_per_second_; }
    uint32_t frame_start() const { return frame_start_; }
    // Stamps the frame clock (a long load should not count as elapsed frame time).
    void set_reference(uint32_t now) { reference_ = frame_start_ = now; }

  private:
    uint32_t rate_ = 60;
    uint32_t skip_permitted_ = 1;
    uint32_t accumulator_ = 0; // milliseconds in 16.16 fixed point
    uint32_t reference_ = 0;
    uint32_t frame_start_ = 0;
    uint32_t window_start_ = 0;
    uint32_t step_count_ = 0, presented_count_ = 0;
    uint32_t steps_per_second_ = 0, frames_per_second_ = 0;
};

} // namespace qelmar::display
