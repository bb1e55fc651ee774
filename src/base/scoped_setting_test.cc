/*
 * Checks that a replaced value lasts for one call, nested or failing, and that only threads begun
 * with startThread see it.
 */
#include "base/scoped_setting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantle::base {
namespace {

TEST(ScopedSetting, ReplacedForTheExtentOfOneCall) {
  // Static storage lets the lambdas below use the setting without capturing it.
  static const ScopedSetting<std::string> setting("initial");
  EXPECT_EQ(setting.value(), "initial");
  const int r = setting.withValue("inner", [] {
    EXPECT_EQ(setting.value(), "inner");
    setting.withValue("innermost", [] { EXPECT_EQ(setting.value(), "innermost"); });
    EXPECT_EQ(setting.value(), "inner");
    return 5;
  });
  EXPECT_EQ(r, 5);
  EXPECT_EQ(setting.value(), "initial");
  EXPECT_THROW(setting.withValue("x", []() -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(setting.value(), "initial") << "restored after a failure";
}

TEST(ScopedSetting, InheritedByStartedThreadsOnly) {
  static const ScopedSetting<int> setting(1);
  std::string name;
  int inherited = 0;
  int plain = 0;
  setting.withValue(2, [&] {
    std::thread t = startThread("inherits-setting", [&] {
      inherited = setting.value();
      char buf[32] = {};
      pthread_getname_np(pthread_self(), buf, sizeof buf);
      name = buf;
    });
    // Joined before the outer body returns, so the captured locals are written by the time they
    // are read.
    t.join();
    // A plain thread starts with a null settings pointer and falls back to the initial 1.
    std::thread other([&] { plain = setting.value(); });
    other.join();
  });
  EXPECT_EQ(inherited, 2);
  EXPECT_EQ(plain, 1);
  // The 16-character name loses its last letter to the 15-byte limit.
  EXPECT_EQ(name, "inherits-settin");
}

}  // namespace
}  // namespace vantle::base
