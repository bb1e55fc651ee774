/*
 * Checks how option words become paths, and that a word climbing above the file system root throws
 * instead of giving a Left.
 */
#include "daemonapi/path_tokens_reader.h"

#include <gtest/gtest.h>

#include "daemonapi/build_ctx.h"
#include "fsproc/path_error.h"

namespace vantle::api {
namespace {

TEST(PathTokensReader, ResolvesAgainstWorkspaceRoot) {
  const fylo::Path& root = BuildCtx::workspaceRoot();
  const auto& reader = *PathTokensReader::instance();
  EXPECT_EQ(reader.shortName(), "path");
  EXPECT_FALSE(reader.allowEmpty());
  EXPECT_FALSE(reader.alwaysRepeatable());
  EXPECT_FALSE(reader.isConstant());
  EXPECT_FALSE(reader.isLeftover());
  // The pair {"a", "b"} shows that the earlier word is dropped, and "/x/../z/." that an absolute
  // word bypasses the workspace root but is still normalised.
  const struct {
    clivo::Words words;
    fylo::Path expected;
  } cases[] = {
      {{"foo"}, root / "foo"},
      {{"/x/y"}, fylo::Path("/x/y")},
      {{"a", "b"}, root / "b"},
      {{"/x/../z/."}, fylo::Path("/z")},
  };
  for (const auto& c : cases) {
    const auto r = reader.read(c.words);
    ASSERT_TRUE(r.isRight()) << c.words.back();
    EXPECT_EQ(r.rightValue(), c.expected) << c.words.back();
  }
}

TEST(PathTokensReader, PathAboveRootThrows) {
  std::string up;
  // The <= adds one "../" more than the root has segments: a root of two segments gets three, one
  // step past the top.
  for (int i = 0; i <= BuildCtx::workspaceRoot().segmentCount(); ++i) up += "../";
  EXPECT_THROW((void)PathTokensReader::instance()->read({up}), vantle::base::Error);
}

}  // namespace
}  // namespace vantle::api
