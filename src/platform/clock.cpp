/*
 * Supplies a real clock on the steady system clock and a virtual one that moves only when slept
 * on. Both report the wall-clock local date and time.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qelmar::platform {
namespace {

LocalTime system_local_time() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r is the POSIX thread-safe form; tm_year counts from 1900 and tm_mon from 0, hence
    // the additions below.
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
            tm.tm_hour,        tm.tm_min,     tm.tm_sec,  int(ms.count())};
}

class RealClock final : public Clock {
  public:
    uint32_t now() override {
        auto t = std::chrono::steady_clock::now().time_since_epoch();
        // Truncating to 32 bits makes the count wrap about every 49.7 days.
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    }
    void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    LocalTime local_time() override { return system_local_time(); }
};

class VirtualClock final : public Clock {
  public:
    uint32_t now() override { return now_; }
    // Unsigned addition wraps at 2^32, the same way the real clock's now() does.
    void sleep(uint32_t ms) override { now_ += ms; }
    LocalTime local_time() override { return system_local_time(); }

  private:
    uint32_t now_ = 0;
};

} // namespace

std::unique_ptr<Clock> make_real_clock() { return std::make_unique<RealClock>(); }
std::unique_ptr<Clock> make_virtual_clock() { return std::make_unique<VirtualClock>(); }

} // namespace qelmar::platform
