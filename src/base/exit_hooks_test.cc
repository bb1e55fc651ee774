#include "base/exit_hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace vantle::base {
namespace {

// Exit hooks run once per process, so each case runs in a child process.
TEST(ExitHooksDeathTest, RunConcurrentlyOnceAndSkipRemovedOnes) {
  EXPECT_EXIT(
      {
        static std::atomic<int> ran{0};
        addExitHook([] { ran += 1; });
        addExitHook([] { throw std::runtime_error("ignored"); });
        const ExitHookId removed = addExitHook([] { ran += 100; });
        addExitHook([] { ran += 10; });
        removeExitHook(removed);
        runExitHooks();
        runExitHooks();
        addExitHook([] { ran += 1000; });
        runExitHooks();
        std::_Exit(ran.load());
      },
      ::testing::ExitedWithCode(11), "");
}

}  // namespace
}  // namespace vantle::base
