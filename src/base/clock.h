// The seam for time: waits with deadlines and time stamps read the clock
// through this interface, so that tests run them on a fake clock without
// sleeping (testsupport/fake_clock.h).
#pragma once

#include <cstdint>

namespace vantle::base {

/// A monotonic clock, a wall clock and a way to sleep.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Monotonic time in nanoseconds, for deadlines; its origin is arbitrary.
  virtual std::int64_t nanoTime() = 0;
  /// Wall-clock time in milliseconds since the epoch.
  virtual std::int64_t currentTimeMillis() = 0;
  /// Sleeps for `ms` milliseconds (nothing for ms <= 0).
  virtual void sleepMillis(std::int64_t ms) = 0;
  /// The real clocks of the system; one shared instance.
  static Clock& system();
};

}  // namespace vantle::base
