/*
 * Checks the name mappers, the quoting of words and the grouped append through tables and small
 * chains of calls. Non-ASCII input is spelled as UTF-8 bytes, which keeps the expected bytes
 * exact.
 */
#include "argparse/util.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

TEST(NameMapper, KebabCase) {
  // In "myID2" the "I" follows a lower-case letter and gets a separator, the "D" follows an
  // upper-case one and gets none, and the "2" follows a letter and gets one: my-id-2.
  const struct {
    std::string in, out;
  } cases[] = {
      {"noDaemon", "no-daemon"},
      {"metaLevel", "meta-level"},
      {"noWaitForBuildLock", "no-wait-for-build-lock"},
      {"bsp", "bsp"},
      {"abc123", "abc-123"},
      {"v2Api", "v-2-api"},
      {"myID2", "my-id-2"},
      {"readXMLFile", "read-xmlfile"},
      {"ABC", "abc"},
      {"a_B", "a_b"},
      {"", ""},
      {"Foo", "foo"},
      {"x12", "x-12"},
      {"a1B", "a-1-b"},
      // Non-ASCII letters follow Unicode case; an Arabic-Indic digit is a digit.
      {"\xc3\xa9t\xc3\x89", "\xc3\xa9t-\xc3\xa9"},
      {"a\xd9\xa3", "a-\xd9\xa3"},
      // A supplementary character is never a letter or a digit.
      {"a\xf0\x9d\x90\x80"
       "B",
       "a\xf0\x9d\x90\x80"
       "b"},
  };
  for (const auto& c : cases) {
    // Comparing with an optional makes the empty name prove that it yields an empty text and not
    // none.
    EXPECT_EQ(Util::kebabCaseNameMapper(c.in), std::optional<std::string>(c.out)) << c.in;
  }
  EXPECT_EQ(Util::baseNameMapper("noDaemon", '_'), std::optional<std::string>("no_daemon"));
  EXPECT_EQ(Util::nullNameMapper("noDaemon"), std::nullopt);
}

TEST(Literalize, QuotesWordsForMessages) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"a\tb", R"("a\tb")"},
      {"say \"x\"", R"("say \"x\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"\x1f", R"("\u001f")"},
      {"\x1b[31m", R"("\u001b[31m")"},
      {"\x7f", "\"\x7f\""},
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::literalize(c.in), c.out) << c.in;
}

TEST(AppendMap, AppendsInOrderWithoutChangingTheOriginal) {
  const AppendMap<std::string, int> empty;
  // The key is spelled as std::string because K is deduced from both the map and the key, and a
  // bare literal would make the two disagree.
  const auto one = Util::appendMap(empty, std::string("a"), 1);
  EXPECT_TRUE(empty.empty());
  const auto two = Util::appendMap(one, std::string("b"), 2);
  const auto three = Util::appendMap(two, std::string("a"), 3);
  EXPECT_EQ(one, (AppendMap<std::string, int>{{"a", {1}}}));
  // The second "a" joins the existing entry, so "a" keeps its place before "b".
  EXPECT_EQ(three, (AppendMap<std::string, int>{{"a", {1, 3}}, {"b", {2}}}));
}

}  // namespace
}  // namespace clivo
