/*
 * Exercises the directory walks on real files, links and pipes in a temporary directory, and the
 * StatInfo values that the walks deliver. The fixture builds a tree, runs a walk and turns its
 * items into "relative-path:Type" strings, so that a whole run can be compared at once. A
 * directory listing has no fixed order, so runs over several siblings are compared sorted, and the
 * order of parent and child is checked by position. Creating a walk and running it are tested
 * separately, because they fail in different ways.
 */
#include "fsproc/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/error.h"
#include "fsproc/package.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using strevo::Action;
using Names = std::vector<std::string>;

// GoogleTest constructs a new fixture object for each test, so every test starts with its own
// `dir_`.
class WalkTest : public ::testing::Test {
 protected:
  Path root() const { return Path(dir_.path()); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void mkfile(const std::string& name, const std::string& content = "") {
    vantle::testing::writeFile(file(name), content);
  }
  // ASSERT_EQ needs a function returning void, and on failure it leaves just this helper: the test
  // is marked failed but its body goes on.
  void mkdir(const std::string& name) { ASSERT_EQ(::mkdir(file(name).c_str(), 0755), 0); }
  // The link text `to` is not checked by the system, so a link to a missing file can be made.
  // Callers pass absolute paths, which keeps the meaning of a link independent of where it lies.
  void symlink(const std::string& to, const std::string& name) {
    ASSERT_EQ(::symlink(to.c_str(), file(name).c_str()), 0);
  }
  // The items of a run as "relative-path:Type", in delivery order.
  Names run(const strevo::Generator<WalkItem>& walk) const {
    Names out;
    walk.foreach ([&](const WalkItem& item) {
      out.push_back(item.first.relativeTo(root()).toString() + ":" +
                    std::string(toString(item.second.fileType)));
    });
    return out;
  }
  Names walkOf(const Path& p, bool preOrder, WalkOptions options = {}) const {
    return run(walk.stream.attrs(p, {}, preOrder, options));
  }
  static Names sorted(Names n) {
    std::sort(n.begin(), n.end());
    return n;
  }
  // A missing item gives n.size(), which would satisfy EXPECT_LT as the right-hand side. The
  // sorted comparison made beforehand rules that case out.
  static std::ptrdiff_t indexOf(const Names& n, const std::string& item) {
    return std::find(n.begin(), n.end(), item) - n.begin();
  }

  vantle::testing::ScopedTempDir dir_;
};

TEST_F(WalkTest, OrdersAndDepth) {
  mkfile("a");
  mkdir("b");
  mkfile("b/c");
  mkdir("b/d");
  mkfile("b/d/e");
  const Names all{"a:File", "b/c:File", "b/d/e:File", "b/d:Dir", "b:Dir"};

  const Names post = walkOf(root(), false);
  EXPECT_EQ(sorted(post), sorted(all));
  EXPECT_LT(indexOf(post, "b/c:File"), indexOf(post, "b:Dir"));
  EXPECT_LT(indexOf(post, "b/d/e:File"), indexOf(post, "b/d:Dir"));
  EXPECT_LT(indexOf(post, "b/d:Dir"), indexOf(post, "b:Dir"));

  const Names pre = walkOf(root(), true);
  EXPECT_EQ(sorted(pre), sorted(all));
  EXPECT_LT(indexOf(pre, "b:Dir"), indexOf(pre, "b/c:File"));
  EXPECT_LT(indexOf(pre, "b/d:Dir"), indexOf(pre, "b/d/e:File"));

  // The walk hands each entry of the target a limit of maxDepth - 1 and counts that entry as depth
  // 0. With 1 the limit is 0, so "b" is delivered without being listed; with 2 the limit is 1, so
  // "b" is listed and "b/d" is not.
  for (const bool preOrder : {true, false}) {
    EXPECT_EQ(sorted(walkOf(root(), preOrder, {.maxDepth = 1})), (Names{"a:File", "b:Dir"}));
    EXPECT_EQ(sorted(walkOf(root(), preOrder, {.maxDepth = 2})),
              (Names{"a:File", "b/c:File", "b/d:Dir", "b:Dir"}));
  }
  EXPECT_EQ(walk.stream(root() / "b" / "d", {}, true).toBuffer(),
            std::vector<Path>{root() / "b" / "d" / "e"});
}

TEST_F(WalkTest, IncludeTarget) {
  mkdir("empty");
  const Path empty = root() / "empty";
  EXPECT_EQ(walkOf(empty, true), Names{});
  EXPECT_EQ(walkOf(empty, true, {.includeTarget = true}), Names{"empty:Dir"});
  EXPECT_EQ(walkOf(empty, false, {.includeTarget = true}), Names{"empty:Dir"});
  mkfile("empty/x");
  EXPECT_EQ(walkOf(empty, true, {.includeTarget = true}), (Names{"empty:Dir", "empty/x:File"}));
  EXPECT_EQ(walkOf(empty, false, {.includeTarget = true}), (Names{"empty/x:File", "empty:Dir"}));
  // A plain file works as a target when the target itself is delivered, since no listing is opened
  // then. RunErrors covers the same kind of target without includeTarget.
  mkfile("plain");
  EXPECT_EQ(walkOf(root() / "plain", true, {.includeTarget = true}), Names{"plain:File"});
}

TEST_F(WalkTest, LinksWithoutFollowing) {
  mkdir("b");
  mkfile("b/c");
  symlink(file("b"), "l");
  symlink(file("missing"), "dangling");
  // Each link is a leaf here, so nothing below "l" appears.
  EXPECT_EQ(sorted(walkOf(root(), true)),
            (Names{"b/c:File", "b:Dir", "dangling:SymLink", "l:SymLink"}));
  // A target that is a link to a directory is listed through the link; its
  // own item carries the attributes of the directory.
  EXPECT_EQ(walkOf(root() / "l", true, {.includeTarget = true}), (Names{"l:Dir", "l/c:File"}));
  // A dangling link exists as a target when links are not followed.
  EXPECT_NO_THROW(walk.stream.attrs(root() / "dangling", {}, true, {.includeTarget = true}));
}

TEST_F(WalkTest, LinksFollowedAndLoopsSkipped) {
  mkdir("b");
  mkfile("b/c");
  symlink(file("b"), "l");
  symlink(file("missing"), "dangling");
  // These two links are caught in different ways: "up" matches the identity kept for the target,
  // "self" that of a directory on the stack of open listings.
  symlink(dir_.path(), "b/up");  // back to the target
  symlink(file("b"), "b/self");  // back to its own directory
  const WalkOptions follow{.followLinks = true};
  // "l" is no loop, because "b" is not open when "l" is reached from the target; its contents
  // therefore appear a second time as "l/c". For "dangling" the read through the link fails, and
  // the walk falls back to the attributes of the link itself.
  EXPECT_EQ(sorted(walkOf(root(), true, follow)),
            (Names{"b/c:File", "b:Dir", "dangling:SymLink", "l/c:File", "l:Dir"}));
  EXPECT_EQ(sorted(walkOf(root(), false, follow)),
            (Names{"b/c:File", "b:Dir", "dangling:SymLink", "l/c:File", "l:Dir"}));
}

TEST_F(WalkTest, CreationChecksTheTarget) {
  mkfile("f");
  const Path missing = root() / "missing";
  try {
    walk.stream.attrs(missing, {}, true);
    FAIL();
  } catch (const vantle::base::NoSuchFileException& e) {
    EXPECT_EQ(e.messageOrEmpty(), missing.toString());
  }
  symlink(file("missing"), "dangling");
  // The existence check follows the link here, so the same kind of link that is accepted without
  // followLinks counts as missing.
  EXPECT_THROW(walk.stream(root() / "dangling", {}, true, {.followLinks = true}),
               vantle::base::NoSuchFileException);

  struct Recording final : Checker {
    std::vector<Path> reads;
    void onRead(const Path& p) override { reads.push_back(p); }
    void onWrite(const Path&) override {}
  };
  auto recording = std::make_shared<Recording>();
  // The stream is created but never run, so the single recorded read comes from creation alone.
  checker().withValue(recording, [&] { walk.stream(root(), {}, true); });
  EXPECT_EQ(recording->reads, std::vector<Path>{root()});
}

TEST_F(WalkTest, RunErrors) {
  mkfile("f");
  // "f" exists, so creation succeeds; the error comes from opening its listing once toBuffer()
  // runs the walk.
  EXPECT_THROW(walk.stream(root() / "f", {}, true).toBuffer(), vantle::base::NotDirectoryException);
  try {
    // A limit of 0 becomes -1 for the first entry, which is where it is rejected. The file "f" is
    // needed for that.
    walk.stream(root(), {}, true, {.maxDepth = 0}).toBuffer();
    FAIL();
  } catch (const vantle::base::IllegalArgumentException& e) {
    EXPECT_EQ(e.toString(), "java.lang.IllegalArgumentException: 'maxDepth' is negative");
  }
  mkdir("empty");
  // With no entries the limit is never looked at, so the same option yields an empty result
  // instead of an exception.
  EXPECT_EQ(walk.stream(root() / "empty", {}, true, {.maxDepth = 0}).toBuffer().size(), 0u);
}

TEST_F(WalkTest, EndStopsTheRun) {
  for (int i = 0; i < 5; ++i) mkfile("f" + std::to_string(i));
  mkdir("d");
  mkfile("d/x");
  // In pre-order the target is the first item and ending there prevents the listing. In post-order
  // the first item is a file, and End must also suppress the directories still waiting to be
  // delivered, the target among them.
  for (const bool preOrder : {true, false}) {
    int seen = 0;
    const Action result = walk.stream.attrs(root(), {}, preOrder, {.includeTarget = true})
                              .generate([&](const WalkItem&) {
                                ++seen;
                                return Action::End;
                              });
    EXPECT_EQ(result, Action::End);
    EXPECT_EQ(seen, 1) << "preOrder " << preOrder;
  }
}

TEST_F(WalkTest, EntriesVanishingMidWalkAreSkipped) {
  for (int i = 0; i < 20; ++i) mkfile("f" + std::to_string(i));
  mkdir("d");
  for (int i = 0; i < 20; ++i) mkfile("d/g" + std::to_string(i));
  std::vector<Path> delivered;
  walk.stream(root(), {}, true).foreach ([&](const Path& p) {
    delivered.push_back(p);
    // The removal runs inside the consumer, while the walk is paused between two entries. Names
    // the listing still returns then fail when their attributes are read. If "d" came first, its
    // listing is already open, yet its contents are gone too.
    if (delivered.size() == 1) std::filesystem::remove_all(dir_.path() + "/d");
    if (delivered.size() == 1) {
      for (int i = 0; i < 20; ++i) std::filesystem::remove(file("f" + std::to_string(i)));
    }
  });
  // Only the first item (whatever the listing gave first) survives: every
  // other entry vanished before its attributes were read.
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(WalkTest, SkipLeavesOutEntriesAndContents) {
  mkfile("a");
  mkdir("b");
  mkfile("b/c");
  // Matches "b" by name but not "b/c", so the absence of "b/c" shows that a skipped directory is
  // not entered.
  const auto skipB = [&](const Path& p) { return p.last() == "b"; };
  for (const bool preOrder : {true, false}) {
    EXPECT_EQ(walk.stream(root(), skipB, preOrder).toBuffer(), std::vector<Path>{root() / "a"});
  }
}

TEST_F(WalkTest, UnreadableDirectoryIsSkipped) {
  mkdir("locked");
  mkfile("locked/x");
  mkfile("a");
  // The child below may run as another user, who must be able to list the temporary directory.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  // Mode 0 also keeps an unprivileged owner from removing "locked/x", so the mode is restored at
  // the end of the test.
  ASSERT_EQ(::chmod(file("locked").c_str(), 0), 0);
  const Names expected{"a:File"};
  if (::geteuid() != 0) {
    const Names got = walkOf(root(), true);
    EXPECT_EQ(got, expected);
  } else {
    // Permissions do not bind root: walk as an unprivileged user in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code and leaves by _exit, so it runs no destructors and
    // does not remove the directory its parent still uses.
    if (child == 0) {
      int code = 3;
      // The group has to change first: after setuid the process no longer has the privilege to
      // change it.
      if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
        try {
          code = walkOf(root(), true) == expected ? 0 : 1;
        } catch (...) {
          code = 2;
        }
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong items, 2: the walk failed, 3: setuid failed";
  }
  ::chmod(file("locked").c_str(), 0755);
}

TEST_F(WalkTest, StatInfoOfEntries) {
  mkfile("empty");
  mkfile("five", "12345");
  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  const auto items = walk.stream.attrs(root(), {}, true).toBuffer();
  for (const WalkItem& item : items) {
    const std::string name = item.first.last();
    const StatInfo& s = item.second;
    if (name == "empty") {
      EXPECT_EQ(s.size, 0);
      EXPECT_EQ(s.fileType, FileType::File);
    } else if (name == "five") {
      EXPECT_EQ(s.size, 5);
    } else {
      EXPECT_EQ(s.fileType, FileType::Other);
    }
    struct stat st {};
    // stat reads the metadata without opening the file, so it does not block on the pipe or alter
    // the access time being compared.
    ASSERT_EQ(::stat(item.first.toString().c_str(), &st), 0);
    EXPECT_EQ(s.mtime,
              (FileTime{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)}));
    EXPECT_EQ(s.atime,
              (FileTime{st.st_atim.tv_sec, static_cast<std::int32_t>(st.st_atim.tv_nsec)}));
  }
  // Without this count, the loop would also pass on an empty or incomplete result.
  EXPECT_EQ(items.size(), 3u);
}

TEST(StatInfo, TextHashAndKinds) {
  // Nanoseconds count forward from the second even before 1970: {-1, 999999999} is one nanosecond
  // before the epoch. In the text 120000000 becomes ".12", and zero nanoseconds print no fraction.
  const StatInfo s{12, FileTime{0, 0}, FileTime{1797830109, 120000000}, FileTime{-1, 999999999},
                   FileType::SymLink};
  EXPECT_EQ(
      s.toString(),
      "StatInfo(12,1970-01-01T00:00:00Z,2026-12-21T05:15:09.12Z,1969-12-31T23:59:59.999999999Z,"
      "SymLink)");
  EXPECT_EQ(s, s);
  StatInfo other = s;
  other.atime.nanos = 1;
  EXPECT_NE(s, other);
  // Unequal values may share a hash in general; this checks that the access time's nanoseconds
  // affect it for this pair.
  EXPECT_NE(s.hash(), other.hash());

  const std::pair<FileType, const char*> names[] = {{FileType::File, "File"},
                                                    {FileType::Dir, "Dir"},
                                                    {FileType::SymLink, "SymLink"},
                                                    {FileType::Other, "Other"}};
  for (const auto& [type, name] : names) EXPECT_EQ(toString(type), name);

  BasicFileAttributes none;
  try {
    StatInfo::make(none);
    FAIL();
  } catch (const NotImplementedError& e) {
    EXPECT_EQ(e.toString(), "vantle.base.NotImplementedError: an implementation is missing");
  }
  BasicFileAttributes dir;
  dir.isDirectory = true;
  dir.size = 4096;
  // The three times differ so that a mix-up between them would show; StatInfo takes them in the
  // order modified, created, accessed.
  dir.lastModifiedTime = FileTime{5, 0};
  dir.creationTime = FileTime{3, 0};
  dir.lastAccessTime = FileTime{7, 0};
  EXPECT_EQ(StatInfo::make(dir),
            (StatInfo{4096, FileTime{5, 0}, FileTime{3, 0}, FileTime{7, 0}, FileType::Dir}));
}

}  // namespace
}  // namespace fylo
