#include "daemonclient/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/error.h"
#include "testsupport/test_support.h"

namespace vantle::client {
namespace {

using vantle::testing::permissionsOf;
using vantle::testing::ScopedTempDir;

// What is there decides: made owner-only, narrowed, or left as it is.
TEST(MakeOwnerOnlyDir, MadeNarrowedOrLeft) {
  ScopedTempDir dir;
  const std::string made = dir.file("a/b/made");
  makeOwnerOnlyDir(fylo::Path(made));
  EXPECT_EQ(permissionsOf(made), 0700u);

  const std::string open = dir.file("open");
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0755);
  makeOwnerOnlyDir(fylo::Path(open));
  EXPECT_EQ(permissionsOf(open), 0700u);

  const std::string target = dir.file("target");
  std::filesystem::create_directory(target);
  ::chmod(target.c_str(), 0755);
  std::filesystem::create_directory_symlink(target, dir.file("link"));
  makeOwnerOnlyDir(fylo::Path(dir.file("link")));
  EXPECT_EQ(permissionsOf(target), 0755u);

  vantle::testing::writeFile(dir.file("file"), "");
  EXPECT_THROW(makeOwnerOnlyDir(fylo::Path(dir.file("file"))), base::FileAlreadyExistsException);
}

}  // namespace
}  // namespace vantle::client
