/*
 * Implements the system clock on the POSIX calls, with both time readings going through
 * `readClock`.
 */
#include <time.h>

#include <cerrno>

#include "base/clock.h"

namespace vantle::base {

namespace {

std::int64_t readClock(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  // The seconds are widened before the multiplication, so a 32-bit time_t cannot overflow.
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

class SystemClock final : public Clock {
 public:
  std::int64_t nanoTime() override { return readClock(CLOCK_MONOTONIC); }
  std::int64_t currentTimeMillis() override { return readClock(CLOCK_REALTIME) / 1000000; }
  void sleepMillis(std::int64_t ms) override {
    if (ms <= 0) return;
    // nanosleep wants fewer than 1000000000 nanoseconds, so 1500 ms is split into 1 s and
    // 500000000 ns.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    // A signal cuts the sleep short; sleep on for what is left.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace vantle::base
