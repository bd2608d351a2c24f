// The engine clock: milliseconds that wrap at 2^32, sleeping, and the local date and time.
#pragma once

#include <cstdint>
#include <memory>

namespace qelmar::platform {

struct LocalTime {
    int year = 0, month = 0, day = 0, day_of_week = 0; // day_of_week: 0 is Sunday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock, wrapping at 2^32.
    virtual uint32_t now() = 0;
    virtual void sleep(uint32_t ms) = 0;
    virtual LocalTime local_time() = 0;
};

// The system's monotonic clock.
std::unique_ptr<Clock> make_real_clock();
// Starts at 0 and moves only by `sleep`, which returns at once: runs are deterministic.
std::unique_ptr<Clock> make_virtual_clock();

} // namespace qelmar::platform
