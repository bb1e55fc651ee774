/*
 * Pins the accepted syntax and the exact range ends of both parsers, where an overflow check is
 * most easily off by one.
 */
#include "daemonclient/numbers.h"

#include <gtest/gtest.h>

namespace vantle::client {
namespace {

TEST(Numbers, ParseLongTakesTheWholeTextOnly) {
  const struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"0", 0},
      {"4711", 4711},
      {"+12", 12},
      {"-1", -1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12\n", std::nullopt},
      {" 12", std::nullopt},
      {"1.0", std::nullopt},
      {"abc", std::nullopt},
  };
  // The text is printed on failure, since the loop shares one source line.
  for (const auto& c : cases) EXPECT_EQ(parseLong(c.text), c.want) << c.text;
}

TEST(Numbers, ParseIntKeepsTheIntRange) {
  EXPECT_EQ(parseInt("2147483647"), 2147483647);
  EXPECT_EQ(parseInt("-2147483648"), INT32_MIN);
  // This still fits 64 bits, so parseInt's own range check must refuse it.
  EXPECT_EQ(parseInt("2147483648"), std::nullopt);
}

}  // namespace
}  // namespace vantle::client
