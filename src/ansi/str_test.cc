/*
 * Checks styled text from end to end: parsing, rendering, building from arrays, overlaying,
 * slicing, joining, comparing and hashing. Most tests walk a table of inputs and compare both the
 * characters and the per-unit states, because a wrong state can hide behind correct characters.
 * The expected states are built from the attributes' own transforms, except the true colours,
 * which are spelled out in bits. Parsing and rendering also check each other: the rendered form of
 * a parsed text has to parse back to an equal value.
 */
#include "ansi/str.h"

#include <gtest/gtest.h>

#include "ansi/category.h"
#include "base/error.h"

namespace tintra {
namespace {

using States = std::vector<std::int64_t>;

// The state reached from the plain state by applying `attrs` in order.
std::int64_t st(std::initializer_list<AttrPtr> attrs) {
  // Starts from 0, the plain state. Order matters when two attributes set the same field, since
  // the later one replaces the earlier one's bits.
  std::int64_t s = 0;
  for (const AttrPtr& a : attrs) s = a->transform(s);
  return s;
}

const std::int64_t kRed = st({Color().Red});
const std::int64_t kGreen = st({Color().Green});
const std::int64_t kBold = st({Bold().On});
// A true colour is stored as 273 plus its 24-bit value, shifted to the field of its category: 4
// for the foreground, 29 for the background. For 255;128;0 that is 273 + 16711680 + 32768 =
// 16744721. The value must be 64 bits wide before the shift, as the background form does not fit
// in 32.
const std::int64_t kOrange = std::int64_t{273 + 255 * 65536 + 128 * 256} << 4;
const std::int64_t kOrangeBack = std::int64_t{273 + 255 * 65536 + 128 * 256} << 29;

// Expected states are listed per UTF-16 unit, so a four-byte character needs two. In the row with
// an escape inside a sequence, E2 loses its continuation bytes and becomes one U+FFFD in the plain
// state; 82 and AC then stand alone after the escape and become two more in red. Where an escape
// splits a surrogate pair, the halves join into one character but keep different states.
TEST(Str, Parse) {
  const struct {
    const char* what;
    std::string input;
    std::string chars;
    States states;
  } cases[] = {
      {"plain", "abc", "abc", {0, 0, 0}},
      {"colour and its reset", "\x1b[31mab\x1b[39mc", "abc", {kRed, kRed, 0}},
      {"colour left open", "\x1b[31mab", "ab", {kRed, kRed}},
      {"a change after the last character is lost", "a\x1b[31m", "a", {0}},
      {"several escapes in a row",
       "\x1b[31m\x1b[1m\x1b[4mx",
       "x",
       {st({Color().Red, Bold().On, Underlined().On})}},
      {"a later colour replaces an earlier one", "\x1b[31m\x1b[32mx", "x", {kGreen}},
      {"full reset", "\x1b[44ma\x1b[0mb", "ab", {st({Back().Blue}), 0}},
      {"palette", "\x1b[38;5;196mx", "x", {st({Color().Full[196]})}},
      {"true colour", "\x1b[38;2;255;128;0mx", "x", {kOrange}},
      {"true background", "\x1b[48;2;255;128;0mx", "x", {kOrangeBack}},
      {"true colour over a named one",
       "\x1b[31m\x1b[1m\x1b[38;2;255;128;0mx",
       "x",
       {kOrange | kBold}},
      {"two-byte and four-byte characters",
       "\x1b[32m\xC3\xA9\xF0\x9F\x98\x80\x1b[39mx",
       "\xC3\xA9\xF0\x9F\x98\x80x",
       {kGreen, kGreen, kGreen, 0}},
      {"the halves of a pair around an escape join",
       "\xED\xA0\xBD\x1b[31m\xED\xB8\x80",
       "\xF0\x9F\x98\x80",
       {0, kRed}},
      {"a lone surrogate is kept", "\xED\xA0\x80x", "\xED\xA0\x80x", {0, 0}},
      {"a malformed lead before a CSI", "\xED\u009Ba", "\uFFFDa", {0, 0}},
      {"a stray byte reads as U+FFFD", "a\x80z", "a\uFFFDz", {0, 0, 0}},
      {"an escape inside a sequence leaves its bytes malformed",
       "\xE2\x1b[31m\x82\xAC",
       "\uFFFD\uFFFD\uFFFD",
       {0, kRed, kRed}},
  };
  for (const auto& c : cases) {
    const Str s = Str::apply(c.input, ErrorMode::Sanitize);
    EXPECT_EQ(s.getChars(), c.chars) << c.what;
    EXPECT_EQ(s.getColors(), c.states) << c.what;
    // The length follows the states, not the bytes: the row with two-byte and four-byte characters
    // has 7 bytes of text but length 4.
    EXPECT_EQ(s.length(), static_cast<int>(c.states.size())) << c.what;
    EXPECT_EQ(s, Str::implicitApply(c.input)) << c.what;
  }
  EXPECT_EQ(toString(ErrorMode::Sanitize), "Sanitize");
}

// An escape character that starts no known escape is dropped and what
// follows it is read as text; the state goes on unchanged.
TEST(Str, ParseMalformedEscapes) {
  // One state per row is enough because it is the same for all the characters left in that row.
  // The true colour rows match the prefix and fail later, in the numbers; they too lose only the
  // ESC, and the state stays untouched. With 0001 the reader takes the three digits 000, then
  // finds 1 where a semicolon has to be.
  const struct {
    const char* what;
    std::string input;
    std::string chars;
    std::int64_t state;
  } cases[] = {
      {"unknown code keeps bold", "\x1b[1ma\x1b[22mb", "a[22mb", kBold},
      {"unknown code", "\x1b[5mx", "[5mx", 0},
      {"compound codes", "\x1b[01;31mx", "[01;31mx", 0},
      {"empty parameter", "\x1b[mx", "[mx", 0},
      {"erase line", "\x1b[Kx", "[Kx", 0},
      {"lone escape at the end", "x\x1b", "x", 0},
      {"escape without bracket", "\x1bx", "x", 0},
      {"escape before an escape", "\x1b\x1b[32mx", "x", kGreen},
      {"CSI character", "\u009B31m", "31m", 0},
      {"CSI between letters", "a\u009Bb", "ab", 0},
      {"component above 255", "\x1b[38;2;256;0;0mx", "[38;2;256;0;0mx", 0},
      {"two components", "\x1b[38;2;1;2mx", "[38;2;1;2mx", 0},
      {"four digits", "\x1b[38;2;0001;0;0mx", "[38;2;0001;0;0mx", 0},
      {"no digit after the prefix", "\x1b[48;2;;1;2mx", "[48;2;;1;2mx", 0},
      {"no m", "\x1b[38;2;1;2;3;x", "[38;2;1;2;3;x", 0},
      {"cut off after the prefix", "\x1b[38;2;", "[38;2;", 0},
      {"cut off before the m", "\x1b[38;2;1;2;3", "[38;2;1;2;3", 0},
  };
  for (const auto& c : cases) {
    const Str s = Str::implicitApply(c.input);
    EXPECT_EQ(s.getChars(), c.chars) << c.what;
    // Uses the byte count as the number of states, which holds only while the expected texts are
    // ASCII. A row with other characters would need its UTF-16 length here.
    EXPECT_EQ(s.getColors(), States(c.chars.size(), c.state)) << c.what;
  }
}

// The output is a normal form, not the input repeated. Escapes that change nothing disappear, an
// open style is closed at the end, and escapes set together come out in a fixed order: foreground,
// background, bold or faint, then underline. Colours and underline are switched off by their own
// reset, while leaving bold or faint takes the full reset, after which the styles that remain are
// written again.
TEST(Str, Render) {
  const struct {
    const char* what;
    std::string input;
    std::string rendered;
  } cases[] = {
      {"plain", "abc", "abc"},
      {"empty", "", ""},
      {"colour and reset", "\x1b[31mab\x1b[39mc", "\x1b[31mab\x1b[39mc"},
      {"an open colour is closed", "\x1b[31mab", "\x1b[31mab\x1b[39m"},
      {"a full reset becomes the field's reset", "\x1b[44ma\x1b[0mb", "\x1b[44ma\x1b[49mb"},
      {"bold red then red", "\x1b[1m\x1b[31ma\x1b[22m\x1b[0m\x1b[31mb",
       "\x1b[31m\x1b[1ma[22m\x1b[0m\x1b[31mb\x1b[39m"},
      {"redundant escapes vanish", "\x1b[0m\x1b[31m\x1b[32mx\x1b[32my\x1b[0m",
       "\x1b[32mxy\x1b[39m"},
      {"true colour", "\x1b[38;2;255;128;0mx", "\x1b[38;2;255;128;0mx\x1b[39m"},
      {"true background", "\x1b[48;2;255;128;0mx", "\x1b[48;2;255;128;0mx\x1b[49m"},
      {"underline and reverse", "\x1b[4m\x1b[7mu\x1b[24mr\x1b[27m-",
       "\x1b[4m\x1b[7mu\x1b[24mr\x1b[27m-"},
      {"everything then nothing", "\x1b[4m\x1b[2m\x1b[45m\x1b[38;5;17mx\x1b[0my",
       "\x1b[38;5;17m\x1b[45m\x1b[2m\x1b[4mx\x1b[0my"},
      {"supplementary character", "\x1b[32m\xF0\x9F\x98\x80", "\x1b[32m\xF0\x9F\x98\x80\x1b[39m"},
  };
  for (const auto& c : cases) {
    const Str s = Str::implicitApply(c.input);
    EXPECT_EQ(s.render(), c.rendered) << c.what;
    // The text form is the rendered form, escapes included; plain characters come from getChars.
    EXPECT_EQ(s.toString(), c.rendered) << c.what;
    // Rendering emits only known escapes, so it parses back to the same text.
    EXPECT_EQ(Str::implicitApply(s.render()), s) << c.what;
  }
}

TEST(Str, RenderFromArrays) {
  // Bold and colour occupy separate bits, so combining the two states with or gives the same state
  // as applying both attributes.
  const std::int64_t boldRed = kBold | kRed;
  EXPECT_EQ(Str::fromArrays("ab", States{boldRed, kRed}).render(),
            "\x1b[31m\x1b[1ma\x1b[0m\x1b[31mb\x1b[39m");
  // The halves of a pair styled apart get the escapes between them.
  EXPECT_EQ(Str::fromArrays("\xF0\x9F\x98\x80", States{kRed, 0}).render(),
            "\x1b[31m\xED\xA0\xBD\x1b[39m\xED\xB8\x80");
  // States no attribute selects render without failing.
  EXPECT_EQ(Str::fromArrays("a", States{3}).render(), "a\x1b[0m");
}

TEST(Str, FromArrays) {
  States states = {kRed, 0};
  const Str s = Str::fromArrays("ab", states);
  // Changing the caller's vector after the call shows that the text holds its own copy of the
  // states.
  states[0] = kGreen;
  EXPECT_EQ(s.getColors(), (States{kRed, 0}));
  EXPECT_EQ(s, Str::implicitApply("\x1b[31ma\x1b[39mb"));

  // Counts are compared in UTF-16 units. The supplementary character is four bytes but two units,
  // so a single state is too few, and an empty text accepts no state at all.
  const struct {
    const char* chars;
    States states;
  } bad[] = {{"abc", {0, 0}}, {"a", {}}, {"\xF0\x9F\x98\x80", {0}}, {"", {0}}};
  for (const auto& b : bad) {
    try {
      (void)Str::fromArrays(b.chars, b.states);
      // Reached only when the call returned normally. Without it a missing exception would let the
      // row pass unnoticed.
      ADD_FAILURE() << b.chars;
    } catch (const vantle::base::IllegalArgumentException& e) {
      EXPECT_EQ(e.toString(), "java.lang.IllegalArgumentException: requirement failed");
    }
  }
  // Malformed bytes read as U+FFFD, one state each.
  EXPECT_EQ(Str::fromArrays("\xE2\x82", States{kRed}).getChars(), "\xEF\xBF\xBD");
  // A lone high and a lone low surrogate given side by side are one pair.
  EXPECT_EQ(Str::fromArrays("\xED\xA0\xBD\xED\xB8\x80", States{0, 0}).getChars(),
            "\xF0\x9F\x98\x80");
}

TEST(Str, Overlay) {
  const Str abcd = Str::implicitApply("abcd");
  const Str red = abcd.overlay(*Color().Red, 1, 3);
  // The range is half-open: 1 to 3 styles b and c and leaves d plain.
  EXPECT_EQ(red.getColors(), (States{0, kRed, kRed, 0}));
  EXPECT_EQ(red.render(), "a\x1b[31mbc\x1b[39md");
  EXPECT_EQ(abcd.getColors(), States(4, 0));
  // An empty range is valid and changes nothing, even when it starts at the very end of the text,
  // as in the next check.
  EXPECT_EQ(abcd.overlay(*Color().Red, 2, 2), abcd);
  EXPECT_EQ(abcd.overlay(*Color().Red, 4, 4), abcd);

  // Layers apply in order, each to the result of the one before. Bold covers all four characters,
  // red is added to the second, and the reset then clears the fourth, bold included, which gives
  // bold, bold red, bold, plain.
  const Overlay layers[] = {{Bold().On, 0, 4}, {Color().Red, 1, 2}, {Attr::Reset(), 3, 4}};
  EXPECT_EQ(abcd.overlayAll(layers).getColors(), (States{kBold, kBold | kRed, kBold, 0}));

  const AttrsPtr boldRed = Attrs::apply({Bold().On, Color().Red});
  EXPECT_EQ(abcd.overlay(*boldRed, 0, 1).render(), "\x1b[31m\x1b[1ma\x1b[0mbcd");
  // Applying an attribute to a text directly covers its whole length, like an overlay from 0 to 4
  // here.
  EXPECT_EQ(Color().Red->apply(abcd).getColors(), States(4, kRed));

  const Str green = Str::implicitApply("\x1b[32mabc");
  // Bold is added without disturbing the green beneath it. Since bold ends with a full reset,
  // green has to be written again before b.
  EXPECT_EQ(green.overlay(*Bold().On, 0, 1).render(), "\x1b[32m\x1b[1ma\x1b[0m\x1b[32mbc\x1b[39m");
  EXPECT_EQ(green.overlay(*Color().Reset, 1, 3).render(), "\x1b[32ma\x1b[39mbc");
}

// Some rows break more than one rule, so the messages also fix which check reports first. For -2
// and -3 the order of the bounds is reported before the negative start; for 5 and 5 the order is
// acceptable and the end is measured against the length.
TEST(Str, OverlayBounds) {
  const std::string prefix = "java.lang.IllegalArgumentException: requirement failed: ";
  const Str abcd = Str::implicitApply("abcd");
  const struct {
    int start;
    int end;
    std::string message;
  } cases[] = {
      {5, 3, "end:3 must be greater than start:5 in tintraStr#overlay call"},
      {-2, -3, "end:-3 must be greater than start:-2 in tintraStr#overlay call"},
      {-1, 2, "start:-1 must be greater than or equal to 0"},
      {0, 5, "end:5 must be less than or equal to length:4"},
      {5, 5, "end:5 must be less than or equal to length:4"},
  };
  for (const auto& c : cases) {
    try {
      (void)abcd.overlay(*Color().Red, c.start, c.end);
      ADD_FAILURE() << c.message;
    } catch (const vantle::base::IllegalArgumentException& e) {
      EXPECT_EQ(e.toString(), prefix + c.message);
    }
  }
  // A failing triple after good ones leaves the value unchanged.
  const Overlay layers[] = {{Color().Red, 0, 4}, {Bold().On, 0, 9}};
  // The first layer is valid and the second runs past the end, so the failure comes after work has
  // already been done on the colours.
  EXPECT_THROW((void)abcd.overlayAll(layers), vantle::base::IllegalArgumentException);
  EXPECT_EQ(abcd.getColors(), States(4, 0));
}

TEST(Str, SubstringAndConcatenation) {
  // "a" red, then a supplementary character (two units), then "b".
  const Str s = Str::implicitApply("\x1b[31ma\xF0\x9F\x98\x80\x1b[39mb");
  // The ranges below rely on this layout: a is unit 0, the pair takes units 1 and 2, and b is unit
  // 3. The test stops here if that does not hold.
  ASSERT_EQ(s.length(), 4);
  const struct {
    int start;
    int end;
    std::string chars;
    States states;
  } cases[] = {
      {0, 4, "a\U0001F600b", {kRed, kRed, kRed, 0}},
      {0, 1, "a", {kRed}},
      {1, 3, "\xF0\x9F\x98\x80", {kRed, kRed}},
      {0, 2, "a\xED\xA0\xBD", {kRed, kRed}},
      {2, 4, std::string("\xED\xB8\x80") + "b", {kRed, 0}},
      {2, 2, "", {}},
  };
  // Ranges 0 to 2 and 2 to 4 cut through the pair, leaving a lone high surrogate at the end of one
  // part and a lone low one at the start of the other, each with its own state.
  for (const auto& c : cases) {
    const Str sub = s.substring(c.start, c.end);
    EXPECT_EQ(sub.getChars(), c.chars) << c.start << "," << c.end;
    EXPECT_EQ(sub.getColors(), c.states) << c.start << "," << c.end;
  }
  // Joining the two parts must merge the lone halves back into one four-byte character; placing
  // the bytes side by side would give different text and fail the comparison.
  EXPECT_EQ(s.substring(0, 2) + s.substring(2, 4), s);
  EXPECT_EQ((Str::implicitApply("x") + s).render(), "x\x1b[31ma\xF0\x9F\x98\x80\x1b[39mb");

  const struct {
    int start;
    int end;
    const char* message;
  } bad[] = {{2, 1, "begin 2, end 1, length 4"},
             {-1, 1, "begin -1, end 1, length 4"},
             {0, 5, "begin 0, end 5, length 4"}};
  for (const auto& b : bad) {
    try {
      (void)s.substring(b.start, b.end);
      ADD_FAILURE() << b.message;
    } catch (const vantle::base::IndexOutOfBoundsException& e) {
      // Compares the bare message, without the exception's class name that toString puts in front.
      EXPECT_EQ(e.messageOrEmpty(), b.message);
    }
  }
}

// Equality needs both characters and states to agree: the same letters without red differ, and so
// does a longer text with the same beginning.
TEST(Str, EqualityAndHash) {
  const Str a = Str::implicitApply("\x1b[31mab");
  EXPECT_EQ(a, Str::fromArrays("ab", States{kRed, kRed}));
  EXPECT_FALSE(a == Str::implicitApply("ab"));
  EXPECT_FALSE(a == Str::implicitApply("\x1b[31mabc"));
  // 31 * (31 + 'a') + 'b' for the characters, 31 * (31 + 32) + 32 for the states.
  EXPECT_EQ(a.hashCode(), 4066 + 1985);
  // A state hashes as its halves combined by exclusive or: -1 gives 0.
  EXPECT_EQ(Str::fromArrays("a", States{-1}).hashCode(), 128 + 31);
  // A supplementary character hashes as its two units.
  EXPECT_EQ(Str::implicitApply("\xF0\x9F\x98\x80").hashCode(),
            31 * (31 + 0xD83D) + 0xDE00 + 31 * 31);
  // Equal texts must hash alike however they were made, here by parsing and from arrays, or
  // lookups in unordered containers would miss them.
  EXPECT_EQ(std::hash<Str>()(a), std::hash<Str>()(Str::fromArrays("ab", States{kRed, kRed})));
}

}  // namespace
}  // namespace tintra
