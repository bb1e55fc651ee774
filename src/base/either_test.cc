/*
 * Checks that an Either reports and returns the side it was built with.
 */
#include "base/either.h"

#include <gtest/gtest.h>

#include <string>

namespace vantle::base {
namespace {

TEST(Either, HoldsExactlyOneSide) {
  const auto l = Either<std::string, int>::left("msg");
  const auto r = Either<std::string, int>::right(3);
  EXPECT_TRUE(l.isLeft());
  EXPECT_EQ(l.leftValue(), "msg");
  EXPECT_TRUE(r.isRight());
  EXPECT_EQ(r.rightValue(), 3);
  EXPECT_NE(l, r);
  // Both sides have the same type here, so only the stored index tells them apart.
  EXPECT_EQ(std::move(Either<std::string, std::string>::right("v")).rightValue(), "v");
}

}  // namespace
}  // namespace vantle::base
