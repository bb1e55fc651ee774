/*
 * Exercises lazy push-style generators through a fixture that counts runs started, items produced
 * and releases. Comparing those counts shows how far a run got and whether it let go of its
 * resource after a normal end, an early End or an exception. Generators made by the fixture write
 * to its counters through a captured pointer, so the fixture has to outlive every run.
 */
#include "fsproc/generator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace strevo {
namespace {

// A generator of 1..n that holds a "resource" while it runs, released on
// every way out of the run, and can fail at item `failAt`.
struct Counter {
  int opened = 0;
  int released = 0;
  int produced = 0;

  // Items count from 1, so the default `failAt` of 0 matches none of them and the run does not
  // fail by itself.
  Generator<int> upTo(int n, int failAt = 0) {
    return Generator<int>(
        [this, n, failAt](const Generator<int>::Handler& h) {
          ++opened;
          // A local destructor covers all three exits: the early End, the normal return and stack
          // unwinding.
          struct Release {
            int& count;
            ~Release() { ++count; }
          } release{released};
          for (int i = 1; i <= n; ++i) {
            // Thrown before the item is counted or delivered, so `upTo(5, 3)` hands over 1 and 2
            // only.
            if (i == failAt) throw std::runtime_error("generator broke");
            ++produced;
            if (h(i) == Action::End) return Action::End;
          }
          return Action::Continue;
        },
        "Counter");
  }
};

TEST(Generator, RunsLazilyAndAfreshEachTime) {
  Counter c;
  const Generator<int> g = c.upTo(3);
  EXPECT_EQ(c.opened, 0);
  EXPECT_EQ(g.toArray(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(g.toBuffer(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c.opened, 2);
  EXPECT_EQ(c.released, 2);
}

TEST(Generator, EndStopsAfterTheItemAndReleases) {
  Counter c;
  std::vector<int> seen;
  const Action result = c.upTo(3).generate([&seen](const int& i) {
    seen.push_back(i);
    return Generator<int>::End;
  });
  EXPECT_EQ(result, Action::End);
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(c.produced, 1);
  EXPECT_EQ(c.released, 1);

  // The temporary Counter lives until the end of the full expression, so the captured `this` is
  // still valid during the run.
  EXPECT_EQ(Counter().upTo(2).generate([](const int&) { return Action::Continue; }),
            Action::Continue)
      << "items ran out";
}

TEST(Generator, FailuresEndTheRunAfterReleasing) {
  Counter inGenerator;
  std::vector<int> seen;
  EXPECT_THROW(inGenerator.upTo(5, 3).foreach ([&seen](int i) { seen.push_back(i); }),
               std::runtime_error);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(inGenerator.released, 1);

  Counter inHandler;
  EXPECT_THROW(inHandler.upTo(5).foreach ([](int i) {
    if (i == 2) throw std::logic_error("handler broke");
  }),
               std::logic_error);
  // Item 2 was counted before the handler threw on it.
  EXPECT_EQ(inHandler.produced, 2);
  EXPECT_EQ(inHandler.released, 1);
}

TEST(Generator, MapAppliesOncePerDeliveredItemAndPassesEndBack) {
  Counter c;
  std::vector<int> applied;
  const auto mapped = c.upTo(5).map(
      [&applied](const int& i) {
        applied.push_back(i);
        return std::to_string(i * 10);
      },
      "times10");
  EXPECT_EQ(applied, std::vector<int>{}) << "map produces nothing by itself";
  EXPECT_EQ(mapped.toArray(), (std::vector<std::string>{"10", "20", "30", "40", "50"}));
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3, 4, 5}));

  applied.clear();
  const Action result = mapped.generate(
      [](const std::string& s) { return s == "20" ? Action::End : Action::Continue; });
  EXPECT_EQ(result, Action::End);
  EXPECT_EQ(applied, (std::vector<int>{1, 2})) << "End from the handler stops the inner one";
  EXPECT_EQ(c.opened, c.released);

  EXPECT_EQ(mapped.toString(), "Counter.map(times10)");
  EXPECT_EQ(mapped.inner().toString(), "Counter");
  const Generator<std::string>& asGenerator = mapped;
  // Mapping through the base reference copies only the Generator part of `mapped`, which is enough
  // because its run function holds its own copies of the inner generator and the function.
  EXPECT_EQ(asGenerator.map([](const std::string& s) { return s.size(); }).toArray(),
            (std::vector<std::size_t>{2, 2, 2, 2, 2}));
}

}  // namespace
}  // namespace strevo
