/*
 * Runs a one-digit parser through the result template to check both states and both ways in which
 * orThrow turns a failure into an exception.
 */
#include "base/result.h"

#include <gtest/gtest.h>

namespace vantle::base {
namespace {

Result<int> parseDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return Failure{"not a digit", 0};
}

TEST(Result, HoldsValueOrFailure) {
  const auto good = parseDigit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  const auto bad = parseDigit('x');
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.failure(), (Failure{"not a digit", 0}));
}

TEST(Result, OrThrowRaisesAtTheBoundary) {
  // orThrow is rvalue-qualified, so it is called on the temporary; a named result would need
  // std::move.
  EXPECT_EQ(parseDigit('3').orThrow(), 3);
  try {
    (void)parseDigit('q').orThrow();
    FAIL();
  } catch (const IllegalArgumentException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "not a digit");
  }
  EXPECT_THROW(
      (void)parseDigit('q').orThrow([](const Failure& f) { return IOException(f.message); }),
      IOException);
}

}  // namespace
}  // namespace vantle::base
