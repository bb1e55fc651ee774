/*
 * Covers deferred texts and the lists made of them: one computation even under threads, a retry
 * after a throw, the order and dropping of repeats in rendered text, and equality by entry object.
 * Counters inside the functions show how often a text was really computed.
 */
#include "pcomb/msgs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace grammo::internal {
namespace {

LazyRef entry(std::string text) {
  return std::make_shared<Lazy>([text] { return text; });
}

TEST(Lazy, ComputesOnceAndRetriesAfterAThrow) {
  int calls = 0;
  Lazy once([&] {
    ++calls;
    return std::string("x");
  });
  EXPECT_FALSE(once.forced());
  EXPECT_EQ(once.force(), "x");
  EXPECT_EQ(once.force(), "x");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(once.forced());

  int attempts = 0;
  Lazy flaky([&]() -> std::string {
    if (++attempts == 1) throw std::runtime_error("boom");
    return "ok";
  });
  EXPECT_THROW(flaky.force(), std::runtime_error);
  // The throw must leave the entry unforced, or the next call would return an empty text instead
  // of running the function again.
  EXPECT_FALSE(flaky.forced());
  EXPECT_EQ(flaky.force(), "ok");
  EXPECT_EQ(attempts, 2);
}

TEST(Lazy, ConcurrentFirstUseComputesOnce) {
  std::atomic<int> calls{0};
  Lazy lazy([&] {
    ++calls;
    return std::string("v");
  });
  std::vector<std::thread> threads;
  // Whichever thread comes first computes; the others wait on the lock or find the text ready.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_EQ(lazy.force(), "v"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST(Parenthize, OldestFirstWithoutRepeats) {
  const LazyRef a = entry("a"), b = entry("b"), a2 = entry("a");
  // Lists keep the newest first: added in the order a, b, a.
  EXPECT_EQ(parenthize({}), "()");
  EXPECT_EQ(parenthize({a}), "a");
  // Read from the back this is a, b, a; the last text repeats the first and is dropped, although
  // `a2` is a separate entry.
  EXPECT_EQ(parenthize({a2, b, a}), "(a | b)");
  EXPECT_EQ(Msgs({b, a}).render(), "(a | b)");
}

TEST(Msgs, PrependAllJoinAndIdentity) {
  const Msgs x = Msgs::fromFunction([] { return std::string("x"); });
  const Msgs y = Msgs::fromFunction([] { return std::string("y"); });
  const Msgs both = x.prependAll(y);
  ASSERT_EQ(both.value().size(), 2u);
  EXPECT_EQ(both.value()[0], y.value()[0]);
  EXPECT_EQ(both.value()[1], x.value()[0]);
  EXPECT_EQ(both, x.prependAll(y));
  // Same text but another entry object, hence unequal.
  EXPECT_FALSE(x == Msgs::fromFunction([] { return std::string("x"); }));
  EXPECT_TRUE(Msgs::empty().isEmpty());

  EXPECT_EQ(joinBinOp(Msgs::empty(), x), x);
  EXPECT_EQ(joinBinOp(y, Msgs::empty()), y);
  const Msgs seq = joinBinOp(both, x);
  ASSERT_EQ(seq.value().size(), 1u);
  // `both` holds y before x, so oldest first gives "(x | y)"; the single x on the right gets no
  // parentheses.
  EXPECT_EQ(seq.render(), "(x | y) ~ x");
}

}  // namespace
}  // namespace grammo::internal
