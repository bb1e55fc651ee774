/*
 * Checks the text helpers against byte sequences spelled out in hex. Tables of malformed input fix
 * how many bytes each replacement or reported error covers, and further tests cover UTF-16
 * positions, ordering and lone surrogates. The last test compares the piecewise checker with the
 * whole strict decode at every possible cut.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vantle::base {
namespace {

// Shows bytes as spaced hex pairs, so a failed comparison of malformed text stays readable.
std::string hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Text, LossyDecodingFollowsTheJvmDecoder) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Some literals below are split in two because a hex escape takes in every hex digit that
  // follows: an unsplit 80 before "b" would be read as one longer number.
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"ascii", "abc", "abc"},
      {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"encoded surrogate is one replacement", "\xED\xA0\x80", r},
      {"stray continuation",
       "a\x80"
       "b",
       "a" + r + "b"},
      {"overlong two-byte lead", "\xC0\xAF", r + r},
      {"two-byte lead then ascii",
       "\xC3"
       "A",
       r + "A"},
      {"truncated three-byte at end", "a\xE2\x82", "a" + r},
      {"three-byte lead then ascii",
       "\xE2"
       "A",
       r + "A"},
      {"three-byte bad third byte",
       "\xE2\x82"
       "A",
       r + "A"},
      {"overlong three-byte", "\xE0\x80\x80", r + r + r},
      {"truncated four-byte at end", "\xF0\x9F\x98", r},
      {"four-byte bad fourth byte",
       "\xF0\x9F\x98"
       "A",
       r + "A"},
      {"four-byte bad third byte at end",
       "\xF0\x9F"
       "A",
       r + "A"},
      {"overlong four-byte", "\xF0\x80\x80\x80", r + r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"lead F5", "\xF5\x80", r + r},
      {"byte FF",
       "\xFF"
       "a",
       r + "a"},
      {"empty", "", ""},
  };
  // The number of replacements is the point of each row: E0 80 80 gives three, since the second
  // byte already breaks the sequence, but F0 9F 98 at the end gives one.
  for (const auto& c : cases) {
    EXPECT_EQ(hex(decodeUtf8Lossy(c.in)), hex(c.out)) << c.what;
  }
}

TEST(Text, StrictDecodingReportsTheMalformedLength) {
  EXPECT_EQ(decodeUtf8Strict("h\xC3\xA9"), "h\xC3\xA9");
  // Only the first malformed sequence is expected. E2 82 before "A" has length 2, because both
  // bytes are a valid start and the third is at fault.
  struct Case {
    std::string in;
    std::size_t offset;
    std::size_t length;
  } cases[] = {{"ab\xED\xA0\x80", 2, 3},
               {"\x80", 0, 1},
               {"x\xE2\x82", 1, 2},
               {"\xE2\x82"
                "A",
                0, 2}};
  for (const auto& c : cases) {
    const auto bad = findMalformedUtf8(c.in);
    ASSERT_TRUE(bad.has_value()) << hex(c.in);
    EXPECT_EQ(bad->offset, c.offset) << hex(c.in);
    EXPECT_EQ(bad->length, c.length) << hex(c.in);
  }
  try {
    (void)decodeUtf8Strict("ab\xED\xA0\x80");
    FAIL();
  } catch (const MalformedInputException& e) {
    // The 3 is the full length of the encoded surrogate, not just its lead byte.
    EXPECT_EQ(e.toString(), "java.nio.charset.MalformedInputException: Input length = 3");
  }
}

TEST(Text, Utf16LengthsAndIndices) {
  // The characters start at bytes 0, 1, 3 and 7 and at units 0, 1, 2 and 4, which gives the
  // numbers below.
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  EXPECT_EQ(utf16Length(s), 5u);
  EXPECT_EQ(utf16Length("\xED\xA0\x80"), 1u);
  EXPECT_EQ(utf16IndexOf(s, 3), 2u);
  EXPECT_EQ(utf16IndexOf(s, 7), 4u);
  EXPECT_EQ(byteOffsetOfUtf16(s, 2), 3u);
  EXPECT_EQ(byteOffsetOfUtf16(s, 3), 7u) << "inside a pair: after it";
  // An index beyond the last unit stops at the end of the text.
  EXPECT_EQ(byteOffsetOfUtf16(s, 99), s.size());
}

TEST(Text, ComparesByUtf16CodeUnits) {
  // U+FF5E sorts after U+1F600 in UTF-8 byte order but before... no: in
  // UTF-16 the supplementary character's lead unit D83D is below FF5E.
  const std::string fullwidth = "\xEF\xBD\x9E";
  const std::string emoji = "\xF0\x9F\x98\x80";
  // A plain byte comparison would give the opposite sign, since EF is less than F0.
  EXPECT_GT(compareUtf16(fullwidth, emoji), 0);
  EXPECT_LT(compareUtf16("B", "b"), 0);
  // A prefix sorts before the longer text.
  EXPECT_LT(compareUtf16("a", "ab"), 0);
  EXPECT_EQ(compareUtf16("ab", "ab"), 0);
  EXPECT_GT(compareUtf16("b", "ab"), 0);
}

TEST(Text, LoneSurrogatesAreFoundAnywhere) {
  // The long run puts the lead byte deep in the text, so the search has to skip to it.
  const std::string plain(100, 'a');
  // ED 9F BF is U+D7FF, the last code point before the surrogates; an ED that starts it must not
  // count, nor end the search for a later one.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"\xED", false},
      {"\xED\x9F\xBF", false},
      {plain + "\xED\x9F\xBF" + plain + "\xED\xA0\x80", true},
      {"\xED\xED\xA0\x80", true},
      {plain + "\xED\xBF", true},
      {plain + "\xED", false},
  };
  for (const auto& [text, lone] : cases) EXPECT_EQ(hasLoneSurrogate(text), lone) << text.size();
}

TEST(Text, SurrogatesJoinAndAreWrittenAsQuestionMarks) {
  std::string s;
  appendUtf16Unit(s, u'x');
  appendUtf16Unit(s, 0xD83D);
  EXPECT_TRUE(hasLoneSurrogate(s));
  EXPECT_EQ(toOutputUtf8(s), "x?");
  // The low half replaces the three bytes of the waiting high half with one four-byte character.
  appendUtf16Unit(s, 0xDE00);
  EXPECT_EQ(s, "x\xF0\x9F\x98\x80");
  EXPECT_FALSE(hasLoneSurrogate(s));
  std::string lowFirst;
  // In the wrong order the halves do not join: each stays a unit of its own and is written as its
  // own question mark.
  appendUtf16Unit(lowFirst, 0xDE00);
  appendUtf16Unit(lowFirst, 0xD83D);
  EXPECT_EQ(toOutputUtf8(lowFirst), "??");
  EXPECT_EQ(utf16Length(lowFirst), 2u);
}

}  // namespace
}  // namespace vantle::base

namespace vantle::base {
namespace {

// The checker fails where a whole strict decode fails, at every place where
// the input may be cut into two pieces.
TEST(Utf8Checker, AgreesWithTheWholeStrictDecodeWhereverThePiecesAreCut) {
  // Mixes valid text, input truncated at the end, an encoded surrogate, an overlong form, a value
  // above U+10FFFF and a lead without its continuation.
  const std::string samples[] = {
      "a\xc3\xa9z",
      "\xe2\x82\xac\xf0\x9f\x98\x80",
      "ok\xc3",
      "\xed\xa0\x80x",
      "\xf0\x9f\x98",
      "\xe0\x80\xaf",
      "a\xf4\x90\x80\x80",
      "\xc3\x28",
  };
  for (const std::string& s : samples) {
    // The outcome is kept as text, "ok" or the exception's string, so comparing two outcomes also
    // compares the reported length.
    std::string whole;
    try {
      decodeUtf8Strict(s);
      whole = "ok";
    } catch (const MalformedInputException& e) {
      whole = e.toString();
    }
    // Both ends are included, so an empty first piece and an empty second piece are tried too.
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
      std::string pieces;
      try {
        Utf8Checker checker;
        checker.feed(std::string_view(s).substr(0, cut));
        checker.feed(std::string_view(s).substr(cut));
        // Needed for the samples that end in a cut sequence: feed only carries those bytes, and
        // the error appears here.
        checker.finish();
        pieces = "ok";
      } catch (const MalformedInputException& e) {
        pieces = e.toString();
      }
      EXPECT_EQ(pieces, whole) << testing::PrintToString(s) << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace vantle::base
