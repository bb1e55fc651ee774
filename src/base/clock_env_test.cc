/*
 * Checks the real clock, the fake clock and the reading of environment variables. The real clock
 * is tested with lower bounds, while the fake one allows exact sums.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/env.h"
#include "testsupport/fake_clock.h"
#include "testsupport/test_support.h"

namespace vantle::base {
namespace {

TEST(Clock, SystemClocksMoveForwardAndSleep) {
  Clock& clock = Clock::system();
  const std::int64_t start = clock.nanoTime();
  const std::int64_t wall = clock.currentTimeMillis();
  EXPECT_GT(wall, 1'600'000'000'000) << "milliseconds since the epoch";
  clock.sleepMillis(20);
  // There is no upper bound, because a sleep may last longer than asked on a busy machine.
  EXPECT_GE(clock.nanoTime() - start, 20'000'000);
  EXPECT_EQ(&Clock::system(), &clock);
}

TEST(Clock, FakeClockAdvancesOnlyWhenToldOrSleeping) {
  testsupport::FakeClock clock;
  Clock& c = clock;
  EXPECT_EQ(c.nanoTime(), testsupport::FakeClock::kStartNanos);
  EXPECT_EQ(c.currentTimeMillis(), testsupport::FakeClock::kStartMillis);
  c.sleepMillis(250);
  clock.advance(5);
  c.sleepMillis(0);
  // 250 slept, 5 advanced and 0 slept make 255 ms, and both clocks must have moved by that amount.
  EXPECT_EQ(c.nanoTime() - testsupport::FakeClock::kStartNanos, 255'000'000);
  EXPECT_EQ(c.currentTimeMillis() - testsupport::FakeClock::kStartMillis, 255);
  // `advance` leaves no trace in the list of sleeps, but a sleep of 0 is recorded.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::int64_t>{250, 0}));
}

TEST(Env, ReadsOneVariableAndTheWholeEnvironment) {
  // The value itself holds "=", so a split of "name=value" at any later "=" would show up here.
  const testing::ScopedEnv set("VANTLE_ENV_TEST_SET", "a=b");
  const testing::ScopedEnv empty("VANTLE_ENV_TEST_EMPTY", "");
  const testing::ScopedEnv unset("VANTLE_ENV_TEST_UNSET", std::nullopt);
  EXPECT_EQ(envVar("VANTLE_ENV_TEST_SET"), "a=b");
  // A variable set to nothing is present with an empty text, unlike an unset one, which gives
  // nullopt.
  EXPECT_EQ(envVar("VANTLE_ENV_TEST_EMPTY"), "");
  EXPECT_EQ(envVar("VANTLE_ENV_TEST_UNSET"), std::nullopt);
  const auto all = envMap();
  EXPECT_EQ(all.at("VANTLE_ENV_TEST_SET"), "a=b");
  EXPECT_EQ(all.at("VANTLE_ENV_TEST_EMPTY"), "");
  EXPECT_EQ(all.count("VANTLE_ENV_TEST_UNSET"), 0u);
}

}  // namespace
}  // namespace vantle::base
