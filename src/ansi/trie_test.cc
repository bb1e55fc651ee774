/*
 * Checks lookup by start offset in the trie, its refusal of key sets where one key begins another,
 * and the contents of the escape table. A lookup yields the matched key's length and a pointer to
 * its value, so the tests compare the length directly and the value through the pointer. The
 * escape table is tested twice: first as a plain list of entries, then through queries on the
 * shared table.
 */
#include "ansi/trie.h"

#include <gtest/gtest.h>

#include "ansi/escape_table.h"

namespace tintra {
namespace {

TEST(Trie, Query) {
  const Trie<int> trie({{"ab", 1}, {"ac", 2}, {"b", 3}, {"xyz", 4}});
  const struct {
    const char* text;
    std::size_t start;
    // The first number is the length of the matched key, not an end offset: "zzb" searched from 2
    // gives 1, not 3.
    std::optional<std::pair<std::size_t, int>> match;
  } cases[] = {
      {"ab", 0, std::pair<std::size_t, int>{2, 1}},
      {"acx", 0, std::pair<std::size_t, int>{2, 2}},
      {"zzb", 2, std::pair<std::size_t, int>{1, 3}},
      {"..xyz..", 2, std::pair<std::size_t, int>{3, 4}},
      {"a", 0, std::nullopt},    // the text ends inside a key
      {"ad", 0, std::nullopt},   // above the highest child
      {"aa", 0, std::nullopt},   // below the lowest child
      {"xay", 0, std::nullopt},  // an empty slot
      {"", 0, std::nullopt},
      {"ab", 2, std::nullopt},  // at the end
  };
  for (const auto& c : cases) {
    const auto m = trie.query(c.text, c.start);
    // A mismatch ends the test here, so `c.match` is known to hold a pair when it is dereferenced
    // below.
    ASSERT_EQ(m.has_value(), c.match.has_value()) << c.text;
    if (m) {
      EXPECT_EQ(m->length, c.match->first) << c.text;
      EXPECT_EQ(*m->value, c.match->second) << c.text;
    }
  }
}

TEST(Trie, PrefixKeysAreRefused) {
  // Three ways to collide: a proper prefix, the same key twice, and the empty key, which begins
  // every other key.
  const std::vector<std::vector<std::pair<std::string, int>>> cases = {
      {{"a", 1}, {"ab", 2}},
      {{"ab", 1}, {"ab", 2}},
      {{"", 1}, {"x", 2}},
  };
  for (const auto& entries : cases) {
    try {
      Trie<int> trie(entries);
      ADD_FAILURE() << entries.front().first;
    } catch (const vantle::base::NotImplementedError& e) {
      EXPECT_EQ(e.toString(), "vantle.base.NotImplementedError: an implementation is missing");
    }
  }
}

TEST(EscapeTable, KeysAndTargets) {
  const auto entries = escapeTableEntries();
  EXPECT_EQ(entries.size(), 555u);
  EXPECT_EQ(entries.front().first, "\x1b[39m");
  EXPECT_EQ(entries[entries.size() - 3].first, "\x1b[0m");
  EXPECT_EQ(entries[entries.size() - 2].first, "\x1b[38;2;");
  EXPECT_EQ(entries.back().first, "\x1b[48;2;");
  for (const auto& [key, target] : entries) EXPECT_EQ(key.substr(0, 2), "\x1b[");

  const auto& table = escapeTable();
  // The search starts at 1, past the "x"; ESC, "[", "3", "1" and "m" make five bytes, and the "y"
  // is not counted.
  const auto red = table.query("x\x1b[31my", 1);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->length, 5u);
  EXPECT_EQ(std::get<AttrPtr>(*red->value), Color().Red);
  // The key stops before the color numbers, so the match covers seven bytes and leaves "1;2;3m" to
  // the caller.
  const auto prefix = table.query("\x1b[48;2;1;2;3m", 0);
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->length, 7u);
  EXPECT_EQ(std::get<const ColorCategory*>(*prefix->value), &Back());
  EXPECT_FALSE(table.query("\x1b[22m", 0));
  EXPECT_FALSE(table.query("\x1b[m", 0));
}

}  // namespace
}  // namespace tintra
