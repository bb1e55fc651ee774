#include "daemonclient/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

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

// The anonymous file has no name until it is linked, and then the content
// and the owner-only mode whatever the umask; a taken name is `Exists`, and a
// directory that cannot hold one gives nothing (the caller's named way).
TEST(AnonymousFile, NamelessUntilLinkedOnce) {
  ScopedTempDir dir;
  const mode_t umask = ::umask(0277);
  std::optional<fylo::Fd> file = detail::writeAnonymousFile(fylo::Path(dir.path()), "1:2");
  ::umask(umask);
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  const fylo::Path lock(dir.file("lock"));
  EXPECT_EQ(detail::linkAnonymousFile(*file, lock), detail::LinkResult::Linked);
  EXPECT_EQ(vantle::testing::readFile(dir.file("lock")), "1:2");
  EXPECT_EQ(permissionsOf(dir.file("lock")), 0600u);
  std::optional<fylo::Fd> other = detail::writeAnonymousFile(fylo::Path(dir.path()), "3:4");
  ASSERT_TRUE(other);
  EXPECT_EQ(detail::linkAnonymousFile(*other, lock), detail::LinkResult::Exists);
  EXPECT_EQ(vantle::testing::readFile(dir.file("lock")), "1:2");

  vantle::testing::writeFile(dir.file("plain"), "");
  for (const std::string& where : {dir.file("missing"), dir.file("plain")}) {
    EXPECT_FALSE(detail::writeAnonymousFile(fylo::Path(where), "x")) << where;
  }
}

}  // namespace
}  // namespace vantle::client
