/*
 * Checks the digit writers against the standard library's own formatting. Signed values go through
 * one helper and are compared with std::to_string, the 64-bit limits with literal texts, and fixed
 * eight-digit groups with snprintf. Byte-sized and wider units are both exercised, because the
 * writers take different paths for them.
 */
#include "serial/core/int_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace quarlo::core {
namespace {

std::string signedText(std::int64_t v) {
  char buf[24];
  return std::string(buf, writeSigned(buf, v));
}

TEST(IntText, WritesEveryLengthAndTheExtremes) {
  // Each power of ten, one below it and the negatives: every digit count.
  std::uint64_t p = 1;
  // p ends at 10^18, so the largest value tried, 9 * 10^18, still fits a signed 64-bit integer and
  // can be negated.
  for (int digits = 1; digits <= 19; ++digits, p *= 10) {
    for (const std::uint64_t u : {p - 1, p, p + 1, p * 9}) {
      const auto v = static_cast<std::int64_t>(u);
      EXPECT_EQ(signedText(v), std::to_string(v));
      EXPECT_EQ(signedText(-v), std::to_string(-v));
    }
  }
  EXPECT_EQ(signedText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(signedText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  // These two neighbours straddle the point where writeSigned switches from 32-bit to 64-bit
  // arithmetic.
  EXPECT_EQ(signedText(4294967295), "4294967295");
  EXPECT_EQ(signedText(4294967296), "4294967296");

  std::uint8_t bytes[24];
  const std::uint8_t* begin = bytes;
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::uint8_t* end = writeUnsigned(bytes, top);
  EXPECT_EQ(std::string(begin, end), "18446744073709551615");
  EXPECT_EQ(decimalLength(0), 1);
  EXPECT_EQ(decimalLength(top), 20);
}

TEST(IntText, EightDigitGroupsKeepTheirLeadingZeros) {
  for (std::uint32_t m = 0; m < 100000000; m += 999983) {
    for (const std::uint32_t v : {m, m + 9, 99999999 - m}) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "%08u", v);
      char bytes[8];
      write8Digits(bytes, v);
      EXPECT_EQ(std::string(bytes, 8), expected);
      char16_t wide[8];
      // Two-byte units cannot use the packed word, so this runs the digit-by-digit loop.
      write8Digits(wide, v);
      EXPECT_EQ(std::u16string(wide, 8), std::u16string(expected, expected + 8));
    }
  }
}

}  // namespace
}  // namespace quarlo::core
