/*
 * Checks the text helpers and the parser input built on them, with tables of literal cases run
 * through one loop per test. Inputs are UTF-8 byte strings and indexes count bytes, while columns
 * and excerpt lengths count UTF-16 units, so many cases use characters where the two differ.
 */
#include "pcomb/util.h"

#include <gtest/gtest.h>

#include "pcomb/parse.h"
#include "pcomb/parser_input.h"

namespace grammo {
namespace {

TEST(Literalize, EscapesControlsAndQuotes) {
  const struct {
    std::string in;
    bool unicode;
    std::string out;
  } cases[] = {
      {"", false, "\"\""},
      {"a\tb", false, "\"a\\tb\""},
      {std::string("\x01", 1), false, "\"\\u0001\""},
      {"\x1f\x1b", false, "\"\\u001f\\u001b\""},
      {"\b\f\n\r", false, "\"\\b\\f\\n\\r\""},
      {"say \"hi\" \\", false, "\"say \\\"hi\\\" \\\\\""},
      {"\x7f", false, "\"\x7f\""},
      {"\xc3\xa9", false, "\"\xc3\xa9\""},
      {"\xc3\xa9", true, "\"\\u00e9\""},
      {"\x7f", true, "\"\\u007f\""},
      {"\xf0\x9f\x98\x80", true, "\"\\ud83d\\ude00\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::literalize(c.in, c.unicode), c.out) << c.in;
  }
}

// In "a\n\r\nb" the LF CR pair is one break and the last LF a second, hence 3 and 4. A text ending
// in a break gets a last, empty line: "ab\n" has a start at 3.
TEST(LineNumberLookup, LineBreakKinds) {
  const struct {
    std::string in;
    std::vector<std::int32_t> starts;
  } cases[] = {
      {"", {0}},
      {"ab", {0}},
      {"a\r\nb", {0, 3}},
      {"a\n\nb", {0, 2, 3}},
      {"a\n\r\nb", {0, 3, 4}},
      {"a\rb", {0, 2}},
      {"ab\n", {0, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::lineNumberLookup(c.in), c.starts) << c.in;
}

// The last case has its index at byte 8, the "!": the second line holds a four-byte character (2
// units) and a two-byte one (1 unit) before it, so the column is 4. An index past the end still
// counts on: 5 in "ab" is 1:6.
TEST(IndexedParserInput, PrettyIndexCountsUtf16Columns) {
  const struct {
    std::string text;
    std::int32_t index;
    std::string pretty;
  } cases[] = {
      {"", 0, "1:1"},
      {"a\r\nb", 3, "2:1"},
      {"a\r\nb", 2, "1:3"},
      {"ab", 2, "1:3"},
      {"ab\n", 3, "2:1"},
      {"ab", 5, "1:6"},
      // Two-byte, three-byte and four-byte characters: 1, 1 and 2 units.
      {"\xc3\xa9x", 2, "1:2"},
      {"\xe2\x82\xacx", 3, "1:2"},
      {"\xf0\x9f\x98\x80x", 4, "1:3"},
      {"a\n\xf0\x9f\x98\x80\xc3\xa9!", 8, "2:4"},
  };
  for (const auto& c : cases) {
    const IndexedParserInput input(c.text);
    EXPECT_EQ(input.prettyIndex(c.index), c.pretty) << c.text << " @" << c.index;
  }
}

// Bounds outside the text are pulled in, and an inverted range or one wholly past the end gives an
// empty slice. The index equal to the length is not reachable.
TEST(IndexedParserInput, SliceClampsAndRecordBehaviour) {
  const IndexedParserInput input("hello");
  EXPECT_EQ(input.slice(-3, 2), "he");
  EXPECT_EQ(input.slice(3, 99), "lo");
  EXPECT_EQ(input.slice(4, 2), "");
  EXPECT_EQ(input.slice(9, 12), "");
  EXPECT_TRUE(input.isReachable(4));
  EXPECT_FALSE(input.isReachable(5));
  EXPECT_EQ(input.toString(), "IndexedParserInput(hello)");
  EXPECT_EQ(input, IndexedParserInput("hello"));
  EXPECT_FALSE(input == IndexedParserInput("hell"));
}

// An index at or past the end gives an empty pair of quotes. The limit counts units before
// escaping, so the added backslashes and quotes do not use it up.
TEST(FormatTrailing, AtMostTenUnitsNeverHalfAPair) {
  const struct {
    std::string text;
    std::int32_t index;
    std::string out;
  } cases[] = {
      {"abcdefghijklmn", 1, "\"bcdefghijk\""},
      {"abc", 3, "\"\""},
      {"abc", 7, "\"\""},
      {"a\tb\\", 0, "\"a\\tb\\\\\""},
      // Nine units, then a pair that would be units 10 and 11: left out.
      {"123456789\xf0\x9f\x98\x80z", 0, "\"123456789\""},
      {"12345678\xf0\x9f\x98\x80z", 0, "\"12345678\xf0\x9f\x98\x80\""},
      {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
       "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
       0,
       "\"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
       "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\""},
  };
  for (const auto& c : cases) {
    const IndexedParserInput input(c.text);
    EXPECT_EQ(Parsed::Failure::formatTrailing(input, c.index), c.out) << c.text;
  }
}

}  // namespace
}  // namespace grammo
