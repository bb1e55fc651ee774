/*
 * Runs both integer readers over tables of texts, pairing accepted ones with their values and
 * refused ones with the exception they must raise. The tables concentrate on the edges of the
 * 64-bit range, truncation, and exponents large enough to strain the arithmetic. A small helper
 * finds the point and exponent positions that the second reader expects from its caller.
 */
#include "serial/core/parse_utils.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace quarlo::core {
namespace {

TEST(ParseLong, ReadsTheWholeSignedRange) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"0000000000000000000", 0},
      {"00012", 12},
      {"-7", -7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseUtils::parseLong(c.text, 0, static_cast<std::int32_t>(strlen(c.text))), c.value)
        << c.text;
  }
  // Characters outside [start, end) are not looked at, so the letters around the digits do no
  // harm.
  EXPECT_EQ(ParseUtils::parseLong("ab123c", 2, 5), 123);
}

TEST(ParseLong, RefusesWithTheTextAsMessage) {
  // The refusals come from different checks: 2^63 fails only at the final negation, one below
  // -2^63 fails in the digit loop, and the 20-digit text fails on length before a digit is read.
  for (const char* text :
       {"9223372036854775808", "-9223372036854775809", "+5", "-", "1x", "12345678901234567890"}) {
    try {
      ParseUtils::parseLong(text, 0, static_cast<std::int32_t>(strlen(text)));
      ADD_FAILURE() << text;
    } catch (const vantle::base::NumberFormatException& e) {
      EXPECT_EQ(e.messageOrEmpty(), text);
    }
  }
  EXPECT_THROW(ParseUtils::parseLong("", 0, 0), vantle::base::IndexOutOfBoundsException);
  EXPECT_THROW(ParseUtils::parseLong("12", 0, 3), vantle::base::IndexOutOfBoundsException);
}

// Positions of "." and of the exponent letter, as a parser reports them.
std::int64_t integral(const std::string& s) {
  const auto dot = s.find('.');
  const auto exp = s.find_first_of("eE");
  return ParseUtils::parseIntegralNum(s, dot == std::string::npos ? -1 : static_cast<int>(dot),
                                      exp == std::string::npos ? -1 : static_cast<int>(exp), -1);
}

// Digit count is not limited here, unlike in parseLong: the 24-digit text with e-5 keeps its first
// 19 digits, and e22 moves the point past all the zeros to reach the 1. The huge exponents check
// that saturation still yields 0.
TEST(ParseIntegralNum, ShiftsThePointAndTruncatesTowardZero) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"42", 42},
      {"-7", -7},
      {"1.99", 1},
      {"-1.99", -1},
      {"-0.5", 0},
      {"2.9", 2},
      {"-2.9", -2},
      {"0.999", 0},
      {"1.25e1", 12},
      {"12e3", 12000},
      {"1e10", 10000000000},
      {"1E+2", 100},
      {"5e-1", 0},
      {"15e-1", 1},
      {"-15e-1", -1},
      {"1.55e18", 1550000000000000000},
      {"1.0000000000000000000", 1},
      {"1.00000000000000000000", 1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775808.9", INT64_MIN},
      {"0.0000000000000000000001e22", 1},
      {"123456789012345678901234e-5", 1234567890123456789},
      {"0e999999999999999999999", 0},
      {"7e-999999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(integral(c.text), c.value) << c.text;
}

TEST(ParseIntegralNum, RefusesOutOfRangeAndMalformedTexts) {
  // "1e" and "1e+" have no exponent digits, and "1." has no fraction digit. "1e999" is refused as
  // soon as the appended zeros leave the range.
  for (const char* text : {"1e19", "9223372036854775808", "-9223372036854775809", "1e999",
                           "18446744073709551616", "NaN", "1x", "1.", "-", "1e", "1e+"}) {
    try {
      integral(text);
      ADD_FAILURE() << text;
    } catch (const vantle::base::NumberFormatException& e) {
      // The message must be the full text, even where only the exponent is at fault.
      EXPECT_EQ(e.messageOrEmpty(), text);
    }
  }
}

}  // namespace
}  // namespace quarlo::core
