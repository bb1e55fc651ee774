/*
 * Runs parseDouble and parseFloat over tables of texts, each row pairing a text with the exact
 * value or the exact exception message expected. Accepted values are compared by bit pattern,
 * since == would take -0.0 for 0.0 and would fail on NaN. Many rows sit just beside or exactly on
 * a rounding boundary, so a result one bit off, or rounded twice, fails. The refusal tables also
 * pin which message wins when a text has more than one defect.
 */
#include "serial/core/float_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/error.h"

namespace quarlo::core {
namespace {

// The value's bits, so that -0.0, NaN and the last bit are all compared.
std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  // All NaNs collapse to one pattern, so a row expecting NaN passes whatever sign or payload the
  // parser returns, as for "-NaN".
  return std::isnan(d) ? 0x7ff8000000000000 : b;
}
// Overload resolution picks this one for parseFloat, so the comparison is made at 32 bits without
// widening.
std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return std::isnan(f) ? 0x7fc00000 : b;
}

TEST(ParseDouble, FollowsTheNumberGrammar) {
  const double inf = std::numeric_limits<double>::infinity();
  // Boundary rows: 2.4703282292062328e-324 lies just above half the smallest subnormal and rounds
  // up to it, while the text ending in 7 lies just below and gives zero. 0x1.fffffffffffff8p0 is
  // an exact tie that goes to the even 2.0. In the 1e31 row, thirty zeros after the point give
  // order -30, and -30 + 31 = 1 leaves 0.1e1, which is 1.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5},
      {"\t\n 1.5 \r", 1.5},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"-0", -0.0},
      {"1e3", 1000.0},
      {"1E-3", 0.001},
      {"2.5e+2", 250.0},
      {"00012", 12.0},
      {"0.000", 0.0},
      {"1d", 1.0},
      {"1.5f", 1.5},
      {"7D", 7.0},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"-NaN", std::numeric_limits<double>::quiet_NaN()},
      {"Infinity", inf},
      {"+Infinity", inf},
      {"-Infinity", -inf},
      {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", inf},
      {"1e400", inf},
      {"-1e999999999999999999", -inf},
      {"4.9e-324", 4.9e-324},
      {"2.4703282292062328e-324", 4.9e-324},
      {"2.4703282292062327e-324", 0.0},
      {"-1e-400", -0.0},
      {"0.0000000000000000000000000000001e31", 1.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0x1.8p1", 3.0},
      {"0X.8P1", 1.0},
      {"-0x10p-4d", -1.0},
      {"0x1p-1074", 4.9e-324},
      {"0x1p1024", inf},
      {"0x0.0p0", 0.0},
      {"0x1.fffffffffffff8p0", 2.0},
  };
  for (const auto& c : cases) EXPECT_EQ(bits(parseDouble(c.text)), bits(c.value)) << c.text;
}

TEST(ParseFloat, RoundsOnceToThirtyTwoBits) {
  const float inf = std::numeric_limits<float>::infinity();
  // The second and third texts straddle 1.000000178813934326171875, the midpoint of two
  // neighbouring floats. Going through double would turn both into that midpoint and round both to
  // 1.00000024; a single rounding keeps the second at 1.00000012. The hexadecimal rows are exact
  // ties: 0x1.000001p0 goes down to 1 and 0x1.000003p0 goes up, each to the even neighbour.
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"0.1", 0.1f},
      {"1.000000178813934326171874", 1.00000012f},
      {"1.000000178813934326171876", 1.00000024f},
      {"3.4028235e38", 3.4028235e38f},
      {"3.4028236e38", inf},
      {"1.4e-45", 1.4e-45f},
      {"-0.7e-45", -0.0f},
      {"0x1.000001p0", 1.0f},
      {"0x1.000003p0", 1.00000024f},
      {"Infinity", inf},
      {"1e39f", inf},
  };
  for (const auto& c : cases) EXPECT_EQ(bits(parseFloat(c.text)), bits(c.value)) << c.text;
}

TEST(ParseDouble, RefusesOtherTexts) {
  // A second point throws while the mantissa is being read, so "1.5.x" reports the points and not
  // the x. In "1e5.5" the point comes after the exponent, where it is merely an unexpected
  // character, so the general message applies. " abc " keeps its blanks in the message although
  // they are trimmed for parsing.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "empty String"},
      {" \t ", "empty String"},
      {"1.5.2", "multiple points"},
      {"..", "multiple points"},
      {".", "For input string: \".\""},
      {"+", "For input string: \"+\""},
      {" abc ", "For input string: \" abc \""},
      {"1e", "For input string: \"1e\""},
      {"1e+", "For input string: \"1e+\""},
      {"1 2", "For input string: \"1 2\""},
      {"1ff", "For input string: \"1ff\""},
      {"1f2", "For input string: \"1f2\""},
      {"NaNd", "For input string: \"NaNd\""},
      {"infinity", "For input string: \"infinity\""},
      {"--1", "For input string: \"--1\""},
      {"0x1.8", "For input string: \"0x1.8\""},
      {"0x", "For input string: \"0x\""},
      {"0xp1", "For input string: \"0xp1\""},
      {"0x1.2.3p1", "multiple points"},
      {"1.5.x", "multiple points"},
      {"0x1p1ff", "For input string: \"0x1p1ff\""},
      {"Infinityf", "For input string: \"Infinityf\""},
      {"1e5.5", "For input string: \"1e5.5\""},
  };
  for (const auto& c : cases) {
    // Both widths must refuse the same texts with the same message.
    for (int width : {64, 32}) {
      try {
        if (width == 64) {
          parseDouble(c.text);
        } else {
          parseFloat(c.text);
        }
        // Reached only when nothing was thrown. It records the failure without leaving the loop,
        // so the remaining rows still run.
        ADD_FAILURE() << c.text;
      } catch (const vantle::base::NumberFormatException& e) {
        EXPECT_EQ(e.messageOrEmpty(), c.message) << c.text << " at " << width << " bits";
      }
    }
  }
}

TEST(ParseDouble, DecimalTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even 2^53. The row
  // ending in e99999 shows that leading zeros are offset against the exponent before the range is
  // judged: its order is -28 + 99999, still far too large, hence infinity.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12.0},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"15e-1", 1.5},
      {"1.", 1.0},
      {".5", 0.5},
      {"  7\n", 7.0},
      {"2.5f", 2.5},
      {"2.5D", 2.5},
      {"0.1", 0.1},
      {"4.9E-324", std::numeric_limits<double>::denorm_min()},
      {"2e-324", 0.0},
      {"1e-99999999999", 0.0},
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      {"1e400", inf},
      {"-1e400", -inf},
      {"0.00000000000000000000000000001e99999", inf},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"9007199254740993", 9007199254740992.0},
  };
  for (const auto& c : cases) {
    const double v = parseDouble(c.text);
    // Raw bits with no NaN folding, which is why NaN is left out of the table and tested
    // separately below.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value), std::bit_cast<std::uint64_t>(v)) << c.text;
  }
  EXPECT_TRUE(std::isnan(parseDouble("NaN")));
  EXPECT_TRUE(std::signbit(parseDouble("-0")));
  EXPECT_TRUE(std::signbit(parseDouble("-1e-400")));
}

TEST(ParseDouble, DecimalRefusals) {
  // "nan" and "inf" are spellings std::from_chars itself would accept, so these rows check that
  // the grammar refuses them first. "0x10" fails because a hexadecimal text needs its "p"
  // exponent.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "empty String"},
      {"  ", "empty String"},
      {"1x", "For input string: \"1x\""},
      {".", "For input string: \".\""},
      {"-", "For input string: \"-\""},
      {"1e", "For input string: \"1e\""},
      {"1e+", "For input string: \"1e+\""},
      {"nan", "For input string: \"nan\""},
      {"inf", "For input string: \"inf\""},
      {"--1", "For input string: \"--1\""},
      {"1 2", "For input string: \"1 2\""},
      {"0x10", "For input string: \"0x10\""},
      {" 1ff", "For input string: \" 1ff\""},
  };
  for (const auto& c : cases) {
    try {
      parseDouble(c.text);
      ADD_FAILURE() << c.text;
    } catch (const vantle::base::NumberFormatException& e) {
      EXPECT_EQ(c.message, e.messageOrEmpty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace quarlo::core
