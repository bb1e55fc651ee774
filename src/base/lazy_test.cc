/*
 * Checks that Lazy and Deferred compute once, retry after a failure and share the result among
 * copies.
 */
#include "base/lazy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantle::base {
namespace {

TEST(Lazy, ComputesOnceUnderConcurrentFirstUse) {
  std::atomic<int> calls{0};
  Lazy<int> value([&] {
    ++calls;
    // The pause keeps the first computation running so that other threads are likely to ask
    // meanwhile and wait on the mutex.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 42;
  });
  std::vector<std::thread> threads;
  std::vector<const int*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &value.get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  // Equal addresses show that the threads read one stored object, not equal copies.
  for (const int* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(*value, 42);
}

TEST(Lazy, FailedComputationIsRetried) {
  int calls = 0;
  Lazy<std::string> value([&]() -> std::string {
    if (++calls == 1) throw std::runtime_error("first");
    return "second";
  });
  // The throw comes before the value is stored, so the cell stays empty and the next get() calls
  // the function again.
  EXPECT_THROW(value.get(), std::runtime_error);
  EXPECT_FALSE(value.computed());
  EXPECT_EQ(value.get(), "second");
  EXPECT_EQ(calls, 2);
}

TEST(Deferred, CopiesShareOneComputation) {
  int calls = 0;
  const Deferred<std::string> value = Deferred<std::string>::of([&] {
    ++calls;
    return std::string("computed");
  });
  const Deferred<std::string> copy = value;
  EXPECT_FALSE(value.computed());
  EXPECT_EQ(calls, 0);
  // Reading through the copy also fills the original, since both hold the same cell.
  EXPECT_EQ(copy.get(), "computed");
  EXPECT_TRUE(value.computed());
  EXPECT_EQ(&value.get(), &copy.get());
  EXPECT_EQ(value, Deferred<std::string>("computed"));
  EXPECT_FALSE(value == Deferred<std::string>("other"));
  EXPECT_EQ(calls, 1);

  Deferred<std::string> given = std::string("now");
  EXPECT_TRUE(given.computed());
  // Assignment replaces the given value with the shared cell, already computed, so the count stays
  // at 1.
  given = value;
  EXPECT_EQ(*given, "computed");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantle::base
