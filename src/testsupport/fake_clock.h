// A clock for tests: time moves only when the test says so or when the code
// under test sleeps, so waits with deadlines run instantly and exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "base/clock.h"

namespace vantle::testsupport {

/// Starts at fixed values (monotonic 1 000 000 000 ns, wall clock
/// 1 700 000 000 000 ms); `sleepMillis` advances both clocks without sleeping
/// and records the length asked for.
class FakeClock : public vantle::base::Clock {
 public:
  static constexpr std::int64_t kStartNanos = 1'000'000'000;
  static constexpr std::int64_t kStartMillis = 1'700'000'000'000;

  std::int64_t nanoTime() override { return nanos_; }
  std::int64_t currentTimeMillis() override { return millis_; }
  void sleepMillis(std::int64_t ms) override {
    sleeps_.push_back(ms);
    if (ms > 0) advance(ms);
  }

  /// Moves both clocks forward by `ms` milliseconds.
  void advance(std::int64_t ms) {
    nanos_ += ms * 1'000'000;
    millis_ += ms;
  }
  /// The lengths passed to `sleepMillis`, in order.
  const std::vector<std::int64_t>& sleeps() const noexcept { return sleeps_; }

 private:
  std::int64_t nanos_ = kStartNanos;
  std::int64_t millis_ = kStartMillis;
  std::vector<std::int64_t> sleeps_;
};

}  // namespace vantle::testsupport
