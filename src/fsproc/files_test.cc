/*
 * Exercises the type tests, directory creation, moves and removal on real entries below a
 * temporary directory. `FilesTest` has the helpers that build entries and look at them without
 * following links, and `CrossDeviceTest` adds a directory on a second filesystem to reach the
 * moves that copy. Error cases go mostly through `expectError`, which compares the whole text as
 * well as the kind, and many are followed by a check of what had to stay. A refusing `Checker`
 * plays the entry that cannot be removed.
 */
#include "fsproc/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "base/error.h"
#include "fsproc/package.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::testing::readFile;
using vantle::testing::ScopedTempDir;
using vantle::testing::writeFile;

class FilesTest : public ::testing::Test {
 protected:
  Path at(const std::string& name) const { return Path(dir_.path()) / RelPath(name); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // `target` is stored as given, while `name` is taken below the temporary directory. A link to an
  // entry there therefore needs `file(...)` around its target.
  void link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), file(name).c_str()), 0);
  }
  // A plain system call that makes one level only, so parents have to be made first. A failed
  // ASSERT leaves just this helper, and the test goes on.
  void mkdir(const std::string& name) const { ASSERT_EQ(::mkdir(file(name).c_str(), 0755), 0); }
  // Unlike `exists`, true for a dangling link, so a link left behind by a move or removal is
  // noticed.
  bool present(const std::string& name) const {
    struct stat st {};
    return ::lstat(file(name).c_str(), &st) == 0;
  }

  ScopedTempDir dir_;
};

// Expects `body` to throw an error of kind E whose text form is `text`.
template <typename E>
void expectError(const std::function<void()>& body, const std::string& text) {
  // An error of another kind is not caught here and fails the test as an uncaught exception. A
  // kind derived from E would be caught, but the text starts with the kind's name and tells them
  // apart.
  try {
    body();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const E& e) {
    EXPECT_EQ(e.toString(), text);
  }
}

// Refuses writes to one path, as an access checker may.
class RefuseOne final : public Checker {
 public:
  explicit RefuseOne(Path refused) : refused_(std::move(refused)) {}
  void onRead(const Path&) override {}
  // Throwing is the refusal; returning lets the write go ahead. Unlike permission bits, this also
  // works when the tests run as root.
  void onWrite(const Path& p) override {
    if (p == refused_) throw vantle::base::AccessDeniedException(p.toString());
  }

 private:
  Path refused_;
};

TEST_F(FilesTest, TestsFollowLinksExceptIsLink) {
  writeFile(file("f"), "12345");
  mkdir("d");
  link(file("f"), "toFile");
  link(file("d"), "toDir");
  link(file("missing"), "dangling");
  struct Case {
    const char* name;
    bool exists, isDir, isLink;
  };
  // The columns are exists, isDir and isLink. "toDir" is true in all three because the first two
  // look at the target and the last at the entry itself; "dangling" is true only in the last.
  const Case cases[] = {
      {"f", true, false, false},        {"d", true, true, false},
      {"toFile", true, false, true},    {"toDir", true, true, true},
      {"dangling", false, false, true}, {"missing", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exists(at(c.name)), c.exists) << c.name;
    EXPECT_EQ(isDir(at(c.name)), c.isDir) << c.name;
    EXPECT_EQ(isLink(at(c.name)), c.isLink) << c.name;
  }
  EXPECT_EQ(size(at("f")), 5);
  // Five is the length of the target's content, not of the path stored in the link.
  EXPECT_EQ(size(at("toFile")), 5);
  expectError<vantle::base::NoSuchFileException>(
      [&] { size(at("missing")); }, "java.nio.file.NoSuchFileException: " + file("missing"));
}

TEST_F(FilesTest, MakeDirAllCreatesParentsAndAcceptsDirectories) {
  makeDir.all(at("a/b/c"));
  EXPECT_TRUE(isDir(at("a/b/c")));
  makeDir.all(at("a/b/c"));  // existing: nothing happens
  mkdir("real");
  link(file("real"), "viaLink");
  makeDir.all(at("viaLink"));
  // The first attempt fails for want of a parent. The search then backs up from "viaLink/x" to
  // "viaLink", which exists through its link, and makes "x" and then "y" from there.
  makeDir.all(at("viaLink/x/y"));
  EXPECT_TRUE(isDir(at("real/x/y"))) << "created below a linked parent";

  writeFile(file("plain"), "x");
  expectError<vantle::base::FileAlreadyExistsException>(
      [&] { makeDir.all(at("plain")); },
      "java.nio.file.FileAlreadyExistsException: " + file("plain"));
  expectError<vantle::base::FileAlreadyExistsException>(
      [&] { makeDir.all(at("viaLink"), false); },
      "java.nio.file.FileAlreadyExistsException: " + file("viaLink"));
  // A file in the middle of the path is a different failure from a missing parent, so no parents
  // are made. Only the general error kind is required.
  EXPECT_THROW(makeDir.all(at("plain/sub/dir")), vantle::base::FileSystemException);
  EXPECT_EQ(readFile(file("plain")), "x");
}

TEST_F(FilesTest, MoveRenamesAndRefusesToReplace) {
  writeFile(file("a"), "A");
  writeFile(file("b"), "B");
  expectError<vantle::base::FileAlreadyExistsException>(
      [&] { move(at("a"), at("b")); }, "java.nio.file.FileAlreadyExistsException: " + file("b"));
  // `atomic` does not imply `overwrite`: an existing target is still refused.
  expectError<vantle::base::FileAlreadyExistsException>(
      [&] { move(at("a"), at("b"), false, true); },
      "java.nio.file.FileAlreadyExistsException: " + file("b"));
  EXPECT_EQ(readFile(file("a")), "A");
  EXPECT_EQ(readFile(file("b")), "B");

  move(at("a"), at("b"), true);
  EXPECT_FALSE(present("a"));
  EXPECT_EQ(readFile(file("b")), "A");

  // The flags are `overwrite` false, `atomic` true and `createParents` true, so making parents
  // goes together with a single rename.
  move(at("b"), at("new/deep/c"), false, true, true);
  EXPECT_EQ(readFile(file("new/deep/c")), "A");

  expectError<vantle::base::NoSuchFileException>(
      [&] { move(at("gone"), at("c")); }, "java.nio.file.NoSuchFileException: " + file("gone"));

  mkdir("full");
  writeFile(file("full/x"), "x");
  writeFile(file("f"), "F");
  // Even with `overwrite` a directory that has entries is not replaced. The error names the
  // target, and the source stays.
  expectError<vantle::base::DirectoryNotEmptyException>(
      [&] { move(at("f"), at("full"), true); },
      "java.nio.file.DirectoryNotEmptyException: " + file("full"));
  EXPECT_EQ(readFile(file("f")), "F");
}

TEST_F(FilesTest, MoveRefusesATargetInsideTheSource) {
  mkdir("a");
  mkdir("a/b");
  // "a/bc" starts with the text "a/b" but is its sibling, so the inside check has to compare whole
  // segments.
  move(at("a/b"), at("a/bc"));  // a prefix by text only
  EXPECT_TRUE(isDir(at("a/bc")));
  const std::string prefix = "java.lang.IllegalArgumentException: requirement failed: ";
  struct Case {
    const char* from;
    const char* to;
  };
  // The second pair shows that a path counts as inside itself.
  for (const Case& c : {Case{"a", "a/x"}, Case{"a", "a"}}) {
    expectError<vantle::base::IllegalArgumentException>(
        [&] { move(at(c.from), at(c.to)); }, prefix + "Can't move a directory into itself: " +
                                                 file(c.to) + " is inside " + file(c.from));
  }
  mkdir("x");
  // Making the parents of "x/y/z" creates "x/y" within the source before the move is refused, and
  // that directory remains.
  expectError<vantle::base::IllegalArgumentException>(
      [&] { move(at("x"), at("x/y/z"), false, false, true); },
      prefix + "Can't move a directory into itself: " + file("x/y/z") + " is inside " + file("x"));
  EXPECT_TRUE(isDir(at("x/y"))) << "parents are made before the refusal";
}

class CrossDeviceTest : public FilesTest {
 protected:
  void SetUp() override {
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(::stat(dir_.path().c_str(), &here), 0);
    // Equal device numbers mean one filesystem, where a move would be a plain rename and the
    // copying would go untested; hence a skip and not a failure.
    if (::stat(other_.path().c_str(), &there) != 0 || here.st_dev == there.st_dev) {
      GTEST_SKIP() << "needs /dev/shm on another filesystem";
    }
  }
  Path there(const std::string& name) const { return Path(other_.path()) / RelPath(name); }

  // Has to stand before `other_`: members are built in declaration order, so the variable is set
  // when that directory is made. `dir_` belongs to the base class and is built earlier, under the
  // previous setting.
  vantle::testing::ScopedEnv tmp_{"TMPDIR", "/dev/shm"};
  ScopedTempDir other_;
};

TEST_F(CrossDeviceTest, MovesFilesLinksAndEmptyDirectoriesByCopying) {
  writeFile(file("f"), "content");
  // A mode unlike the usual 0644 of a new file, so the check below shows that the permissions were
  // carried over.
  ASSERT_EQ(::chmod(file("f").c_str(), 0640), 0);
  move(at("f"), there("f"));
  EXPECT_FALSE(present("f"));
  EXPECT_EQ(readFile(other_.file("f")), "content");
  struct stat st {};
  ASSERT_EQ(::stat(other_.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The target is relative and does not exist, so the move can succeed only by copying the link
  // itself, with its text unchanged.
  link("some/target", "l");
  move(at("l"), there("l"));
  char target[64] = {};
  ASSERT_GT(::readlink(other_.file("l").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "some/target");

  mkdir("empty");
  move(at("empty"), there("empty"));
  EXPECT_TRUE(isDir(there("empty")));
  EXPECT_FALSE(present("empty"));

  mkdir("full");
  writeFile(file("full/x"), "x");
  // Here the error names the source, since it is the source's content that stands in the way, and
  // nothing in it is removed.
  expectError<vantle::base::DirectoryNotEmptyException>(
      [&] { move(at("full"), there("full")); },
      "java.nio.file.DirectoryNotEmptyException: " + file("full"));
  EXPECT_TRUE(present("full/x"));

  writeFile(file("g"), "g");
  // A rename cannot cross filesystems, and `atomic` rules out the copy that would otherwise
  // follow. The system's own reason ends the message.
  expectError<vantle::base::AtomicMoveNotSupportedException>(
      [&] { move(at("g"), there("g"), false, true); },
      "java.nio.file.AtomicMoveNotSupportedException: " + file("g") + " -> " + other_.file("g") +
          ": Invalid cross-device link");
  EXPECT_TRUE(present("g"));
}

TEST_F(FilesTest, RemoveDeletesOneEntry) {
  EXPECT_FALSE(remove(at("missing")));
  expectError<vantle::base::NoSuchFileException>(
      [&] { remove(at("missing"), true); },
      "java.nio.file.NoSuchFileException: " + file("missing"));
  writeFile(file("f"), "x");
  link(file("f"), "l");
  // The entry is examined without following the link, so the link is unlinked and "f" stays.
  EXPECT_TRUE(remove(at("l"), true));
  EXPECT_TRUE(present("f")) << "the link's target stays";
  EXPECT_TRUE(remove(at("f")));
  mkdir("d");
  writeFile(file("d/x"), "x");
  expectError<vantle::base::DirectoryNotEmptyException>(
      [&] { remove(at("d")); }, "java.nio.file.DirectoryNotEmptyException: " + file("d"));
  // Emptying the directory is what lets the next call remove it.
  remove(at("d/x"));
  EXPECT_TRUE(remove(at("d")));
  EXPECT_FALSE(present("d"));
}

TEST_F(FilesTest, RemoveAllDeletesTreesButNeverFollowsLinks) {
  remove.all(at("missing"));
  mkdir("outside");
  writeFile(file("outside/keep"), "k");
  makeDir.all(at("tree/a/b"));
  writeFile(file("tree/a/b/f"), "f");
  writeFile(file("tree/g"), "g");
  // One link lies inside the tree and the other is itself the argument below, the two places where
  // a removal could wander into "outside".
  link(file("outside"), "tree/a/toOutside");
  link(file("outside"), "linkToDir");

  remove.all(at("linkToDir"));
  EXPECT_FALSE(present("linkToDir"));
  remove.all(at("tree"));
  EXPECT_FALSE(present("tree"));
  EXPECT_EQ(readFile(file("outside/keep")), "k");

  writeFile(file("single"), "s");
  remove.all(at("single"));
  EXPECT_FALSE(present("single"));

  expectError<vantle::base::IllegalArgumentException>(
      [&] { remove.all(Path("/")); },
      "java.lang.IllegalArgumentException: requirement failed: Cannot remove a root directory: /");
}

TEST_F(FilesTest, RemoveAllStopsAtAFailureUnlessIgnoring) {
  makeDir.all(at("t/a"));
  makeDir.all(at("t/b"));
  writeFile(file("t/a/f"), "f");
  writeFile(file("t/b/f"), "f");
  const auto refusing = std::make_shared<RefuseOne>(at("t/a/f"));
  // Both calls run under the same refusal. After the first, "t/b" is not checked, because whether
  // it is visited before "t/a" depends on the listing order.
  checker().withValue(refusing, [&] {
    EXPECT_THROW(remove.all(at("t")), vantle::base::AccessDeniedException);
    EXPECT_TRUE(present("t/a/f"));
    EXPECT_TRUE(present("t")) << "the refused entry's directories stay";
    // "t/a/f" is skipped, so "t/a" and "t" are not empty, fail in turn and are skipped too, while
    // "t/b" goes with its file.
    remove.all(at("t"), true);
  });
  EXPECT_TRUE(present("t/a/f"));
  EXPECT_FALSE(present("t/b")) << "everything else was removed";
}

}  // namespace
}  // namespace fylo
