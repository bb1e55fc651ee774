/*
 * Checks how Result chains and how failures compare. flatMap must run its function on a success
 * only and carry a failure over into a result of another value type; equality must look at the
 * fields held, and at object identity for exceptions.
 */
#include "argparse/result.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

const ArgSig kArg = ArgSig::create("count", {}, nullptr, IntRead::instance());

TEST(Result, FlatMapChainsSuccessesOnly) {
  const Failure mismatch{Failure::MismatchedArguments{{kArg}, {"x"}, {}, std::nullopt}};
  int calls = 0;
  const auto next = [&](int v) {
    ++calls;
    return Result<std::string>::success(std::to_string(v + 1));
  };
  // The failure moves from Result<int> to Result<std::string> unchanged, and the counter shows
  // that next never ran.
  Result<std::string> passed = Result<int>(mismatch).flatMap(next);
  ASSERT_FALSE(passed.isSuccess());
  EXPECT_EQ(passed.failure(), mismatch);
  EXPECT_EQ(calls, 0);

  Result<std::string> ok = Result<int>::success(1).flatMap(next);
  ASSERT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.value(), "2");

  const Failure invalid{Failure::InvalidArguments{}};
  // A success whose function fails ends as that failure.
  Result<int> failed = Result<int>::success(1).flatMap([&](int) { return Result<int>(invalid); });
  EXPECT_EQ(failed.failure(), invalid);
}

TEST(Result, EqualityByFieldsAndExceptionIdentity) {
  using M = Failure::MismatchedArguments;
  const Failure a{M{{kArg}, {"a"}, {}, std::nullopt}};
  const Failure b{M{{kArg}, {"a"}, {}, std::nullopt}};
  const Failure withIncomplete{M{{}, {}, {}, kArg}};
  const Failure without{M{{}, {}, {}, std::nullopt}};
  EXPECT_EQ(a, b);
  EXPECT_FALSE(withIncomplete == without);

  const auto e1 = std::make_exception_ptr(vantle::base::IllegalStateException("x"));
  // Same type and message as e1 but a separate object, so the pointers differ and so do the errors
  // holding them.
  const auto e2 = std::make_exception_ptr(vantle::base::IllegalStateException("x"));
  EXPECT_EQ((ParamError{ParamError::Exception{kArg, {"w"}, e1}}),
            (ParamError{ParamError::Exception{kArg, {"w"}, e1}}));
  EXPECT_FALSE((ParamError{ParamError::Exception{kArg, {"w"}, e1}}) ==
               (ParamError{ParamError::Exception{kArg, {"w"}, e2}}));
  // Different alternatives of the variant are unequal whatever they hold.
  EXPECT_FALSE((ParamError{ParamError::Failed{kArg, {"w"}, "m"}}) ==
               (ParamError{ParamError::Exception{kArg, {"w"}, e1}}));
  EXPECT_FALSE(Result<int>::success(1) == Result<int>(Failure{Failure::InvalidArguments{}}));
  EXPECT_EQ(Failure{Failure::Exception{e1}}.toString(),
            "Exception(java.lang.IllegalStateException: x)");
}

}  // namespace
}  // namespace clivo
