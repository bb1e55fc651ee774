/*
 * Checks the value types through their text forms, equality and limits. The decimal cases build
 * numbers from unscaled digits and a scale to test writing, and parse text to test comparison. The
 * symbol test interns the same names from several threads and compares the addresses of the stored
 * strings.
 */
#include "serial/typed/values.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/error.h"

namespace quarlo {
namespace {

// The cases sit on both sides of each switch in notation: 1 with scale 6 is still plain, while
// scale 7 gives 1E-7. Zero keeps its scale too, as 0.00 or 0E+2.
TEST(BigDecimal, WritesTheScientificTextForm) {
  const struct {
    const char* unscaled;
    std::int32_t scale;
    const char* text;
  } cases[] = {
      {"123", 0, "123"},     {"123", 2, "1.23"},         {"123", 7, "0.0000123"},
      {"123", 9, "1.23E-7"}, {"123", -2, "1.23E+4"},     {"-123", 2, "-1.23"},
      {"1", 6, "0.000001"},  {"1", 7, "1E-7"},           {"0", 0, "0"},
      {"0", 2, "0.00"},      {"0", -2, "0E+2"},          {"-5", 1, "-0.5"},
      {"10", 2, "0.10"},     {"12345", -1, "1.2345E+5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BigDecimal(BigInt::parse(c.unscaled), c.scale).toString(), c.text)
        << c.unscaled << " scale " << c.scale;
  }
}

TEST(BigDecimal, ComparesByValue) {
  const auto d = [](const char* text) { return BigDecimal::parse(text); };
  EXPECT_EQ(d("0.10"), d("0.1"));
  EXPECT_EQ(d("1E+1"), d("10"));
  // Zero has neither sign nor scale when compared, although both texts are kept apart by scale.
  EXPECT_EQ(d("0"), d("-0.00"));
  EXPECT_NE(d("-1"), d("1"));
  EXPECT_NE(d("0.11"), d("0.1"));
  EXPECT_NE(d("1"), d("100"));
}

TEST(BigInt, KeepsEveryDigit) {
  // Written as a subtraction because 9223372036854775808 is no signed 64-bit literal. The
  // magnitude is one more than the largest signed value, so this covers the unsigned negation in
  // `of`.
  EXPECT_EQ(BigInt::of(-9223372036854775807 - 1).toString(), "-9223372036854775808");
  EXPECT_EQ(BigInt::of(0), BigInt::parse("-000"));
  EXPECT_EQ(BigInt::parse("+00120").toString(), "120");
  EXPECT_FALSE(BigInt::parse("-0").negative());
}

TEST(Uuid, WritesLowerCaseGroups) {
  EXPECT_EQ((Uuid{0x00000001'0002'0003, 0x0004'000000000005}).toString(),
            "00000001-0002-0003-0004-000000000005");
  EXPECT_EQ((Uuid{~0ULL, 0xABCDEF}).toString(), "ffffffff-ffff-ffff-0000-000000abcdef");
}

TEST(Duration, ExcludesTheSmallestCount) {
  EXPECT_EQ(Duration::ofNanos(9223372036854775807).toString(), "9223372036854775807");
  try {
    Duration::ofNanos(-9223372036854775807 - 1);
    FAIL();
  } catch (const vantle::base::IllegalArgumentException& e) {
    EXPECT_EQ(e.messageOrEmpty(),
              "requirement failed: Duration is limited to +-(2^63-1)ns (ca. 292 years)");
  }
  EXPECT_EQ(Duration::undefined(), Duration::undefined());
  EXPECT_NE(Duration::inf(), Duration::minusInf());
  EXPECT_NE(Duration::inf(), Duration::ofNanos(0));
}

TEST(Symbol, InternsOneObjectPerNameAcrossThreads) {
  constexpr int kThreads = 8;
  std::vector<const std::string*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 200; ++i) Symbol::of("n" + std::to_string(i));
      // Each thread writes its own element of a vector sized beforehand, so no lock is needed; the
      // joins below make the writes visible to the main thread.
      seen[static_cast<std::size_t>(t)] = &Symbol::of("shared").name();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string* name : seen) EXPECT_EQ(name, seen[0]);
  // The name is built at run time in a separate buffer, so equality shows that lookup goes by
  // content and not by address.
  EXPECT_EQ(Symbol::of("n7"), Symbol::of(std::string("n") + "7"));
  EXPECT_NE(Symbol::of("a"), Symbol::of("b"));
  EXPECT_EQ(Symbol(), Symbol::of(""));
}

}  // namespace
}  // namespace quarlo
