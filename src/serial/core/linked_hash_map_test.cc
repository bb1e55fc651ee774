/*
 * Exercises the map through its public calls, first with a few entries, where lookup is a linear
 * scan, then with enough to bring in the hash index. The cases fix what callers can see: order of
 * first insertion, replacement in place, the failure for a missing key, equality regardless of
 * order, and iteration that stops once a key is added. The builder and distinctBy are covered at
 * the end.
 */
#include "serial/core/linked_hash_map.h"

#include <gtest/gtest.h>

#include <string>

namespace quarlo::core {
namespace {

using Map = LinkedHashMap<std::string, int>;

// Walks the map's own iterators, so the text shows iteration order; each entry leaves a trailing
// space, which the expected strings include.
std::string order(const Map& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + std::to_string(v) + " ";
  return out;
}

TEST(LinkedHashMap, KeepsFirstInsertionOrderAndReplacesInPlace) {
  Map m;
  EXPECT_EQ(m.put("a", 1), std::nullopt);
  EXPECT_EQ(m.put("b", 2), std::nullopt);
  EXPECT_EQ(m.put("a", 3), 1);
  EXPECT_EQ(order(m), "a=3 b=2 ");
  EXPECT_EQ(m.toString(), "Map(a -> 3, b -> 2)");
  EXPECT_EQ(Map().toString(), "Map()");
  EXPECT_TRUE(Map().isEmpty());
}

TEST(LinkedHashMap, LargeMapsKeepOrderThroughTheIndex) {
  Map m;
  // Keys go in descending, k199 first, so insertion order differs from key order; 200 entries pass
  // the index threshold of 9 and force several index rebuilds.
  for (int i = 0; i < 200; ++i) m.update("k" + std::to_string(199 - i), i);
  for (int i = 0; i < 200; i += 7) m.update("k" + std::to_string(i), -i);
  ASSERT_EQ(m.size(), 200u);
  EXPECT_EQ(m.entries()[0].first, "k199");
  EXPECT_EQ(m.entries()[199].first, "k0");
  EXPECT_EQ(m.apply("k7"), -7);
  // k8 was stored when i was 191 and is not a multiple of 7, so the second loop left it alone.
  EXPECT_EQ(m.apply("k8"), 191);
  EXPECT_FALSE(m.contains("k200"));
}

TEST(LinkedHashMap, LookupsAndMissingKeys) {
  Map m;
  m.addOne({"a", 1}) += {"b", 2};
  EXPECT_EQ(*m.get("a"), 1);
  EXPECT_EQ(m.get("z"), nullptr);
  EXPECT_FALSE(m.contains("z"));
  EXPECT_TRUE(m.isDefinedAt("b"));
  EXPECT_EQ(m.getOrElse("z", 9), 9);
  try {
    m.apply("z");
    FAIL();
  } catch (const vantle::base::NoSuchElementException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "key not found: z");
  }
}

TEST(LinkedHashMap, EqualityIgnoresOrder) {
  Map a, b, c;
  a.update("a", 1);
  a.update("b", 2);
  b.update("b", 2);
  b.update("a", 1);
  c.update("a", 1);
  c.update("b", 3);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
}

TEST(LinkedHashMap, IterationFailsAfterAKeyIsAdded) {
  Map m;
  m.update("a", 1);
  m.update("b", 2);
  // The iterator remembers the count of added keys at this moment; replacing a value leaves that
  // count unchanged, adding "c" raises it.
  auto it = m.begin();
  m.update("a", 5);  // replacing a value does not disturb the iteration
  ++it;
  m.update("c", 3);
  EXPECT_THROW(++it, vantle::base::ConcurrentModificationException);
}

TEST(LinkedHashMapCompat, BuilderPutsEachPair) {
  auto b = compat::LinkedHashMapCompat::newBuilder<std::string, int>();
  // The second "x" replaces the value but keeps the first one's place, hence x=3 before y=2.
  b.addOne({"x", 1}).addOne({"y", 2}).addOne({"x", 3});
  EXPECT_EQ(order(b.result()), "x=3 y=2 ");
}

TEST(DistinctBy, KeepsTheFirstOfEachKey) {
  const std::vector<std::string> words{"b", "a", "b", "c"};
  EXPECT_EQ(compat::distinctBy(words, [](const std::string& s) { return s; }),
            (std::vector<std::string>{"b", "a", "c"}));
}

}  // namespace
}  // namespace quarlo::core
