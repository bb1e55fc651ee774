/*
 * Drives creating, writing over and appending, then reads the files back and compares their whole
 * content. The data comes from strings, a stream in memory and two `Writable` classes defined
 * here, one inspecting the open descriptor during the write and one throwing after part of its
 * output. Refused or failed writes are followed by a look at what they left behind.
 */
#include "fsproc/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "base/error.h"
#include "fsproc/files.h"
#include "fsproc/path_error.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::testing::readFile;
using vantle::testing::ScopedTempDir;
using vantle::testing::writeFile;

class FileWriteTest : public ::testing::Test {
 protected:
  Path at(const std::string& name) const { return Path(dir_.path()) / RelPath(name); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  ScopedTempDir dir_;
};

// While being written, reports whether the descriptor open on `file` is
// close-on-exec.
class CheckCloseOnExec final : public strevo::Writable {
 public:
  // `file` must be spelled as the kernel reports it, without symbolic links on the way, because it
  // is compared with the targets in /proc/self/fd.
  CheckCloseOnExec(std::string file, bool* closeOnExec)
      : file_(std::move(file)), closeOnExec_(closeOnExec) {}
  void writeBytesTo(strevo::OutputStream& out) const override {
    DIR* d = ::opendir("/proc/self/fd");
    while (const dirent* e = ::readdir(d)) {
      // `readlink` adds no terminating zero; the cleared buffer and the size one short of it
      // supply one. For "." and ".." the call fails, as they are not links.
      char target[4096] = {};
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && file_ == target) {
        *closeOnExec_ = (::fcntl(std::atoi(e->d_name), F_GETFD) & FD_CLOEXEC) != 0;
      }
    }
    ::closedir(d);
    out.write(std::string_view("x"));
  }

 private:
  std::string file_;
  // Must outlive the write. It is set only when a matching descriptor is found, so the caller
  // starts it at false.
  bool* closeOnExec_;
};

TEST_F(FileWriteTest, WriteCreatesANewFileOnly) {
  write(at("f"), "first");
  EXPECT_EQ(readFile(file("f")), "first");
  try {
    write(at("f"), "second");
    ADD_FAILURE() << "no error";
  } catch (const vantle::base::FileAlreadyExistsException& e) {
    EXPECT_EQ(e.toString(), "java.nio.file.FileAlreadyExistsException: " + file("f"));
  }
  EXPECT_EQ(readFile(file("f")), "first");
  // `exists` would give false for this link, but exclusive creation looks at the entry itself and
  // does not create "nowhere" through it.
  ASSERT_EQ(::symlink(file("nowhere").c_str(), file("dangling").c_str()), 0);
  EXPECT_THROW(write(at("dangling"), "x"), vantle::base::FileAlreadyExistsException);

  try {
    write(at("no/dir/f"), "x");
    ADD_FAILURE() << "no error";
  } catch (const vantle::base::NoSuchFileException& e) {
    EXPECT_EQ(e.toString(), "java.nio.file.NoSuchFileException: " + file("no/dir/f"));
  }
  write(at("no/dir/f"), "made", true);
  EXPECT_EQ(readFile(file("no/dir/f")), "made");
  EXPECT_THROW(write(Path("/"), "x", true), PathError::AbsolutePathOutsideRoot);
}

TEST_F(FileWriteTest, OverWritesFromAnOffset) {
  struct Case {
    const char* description;
    std::int64_t offset;
    bool truncate;
    std::string expected;
  };
  // Writing at 8 in a file of 6 bytes leaves bytes 6 and 7 zero. Truncating first and then writing
  // at 2 leaves two zeros in front. The explicit lengths keep the strings from ending at their
  // first zero.
  const Case cases[] = {
      {"truncating", 0, true, "XY"},
      {"keeping the rest", 2, false, "abXYef"},
      {"past the end leaves zeros", 8, false, std::string("abcdef\0\0XY", 10)},
      {"truncating from an offset", 2, true, std::string("\0\0XY", 4)},
  };
  for (const Case& c : cases) {
    // Restored for each case, as the one before changed the file.
    writeFile(file("f"), "abcdef");
    write.over(at("f"), "XY", c.offset, false, c.truncate);
    EXPECT_EQ(readFile(file("f")), c.expected) << c.description;
  }
  write.over(at("made/parents/g"), "g", 0, true);
  EXPECT_EQ(readFile(file("made/parents/g")), "g");
}

TEST_F(FileWriteTest, NegativeOffsetFailsBeforeTouchingTheFile) {
  writeFile(file("f"), "keep me");
  EXPECT_THROW(write.over(at("f"), "x", -1), vantle::base::IllegalArgumentException);
  EXPECT_EQ(readFile(file("f")), "keep me");
  // A file opened before the offset was checked would be left here, empty.
  EXPECT_THROW(write.over(at("new"), "x", -1), vantle::base::IllegalArgumentException);
  EXPECT_FALSE(exists(at("new"))) << "nothing was created";
}

TEST_F(FileWriteTest, AppendCreatesAndAppends) {
  write.append(at("log/f"), "a", true);
  // Needs no parents made, since the first call created "log".
  write.append(at("log/f"), "b", false);
  EXPECT_EQ(readFile(file("log/f")), "ab");
}

TEST_F(FileWriteTest, WritesStreamsAndLongDataCloseOnExec) {
  // 100000 bytes fill the 8192-byte buffer twelve times and leave 1696 for a last, partial write.
  write(at("s"), std::make_unique<strevo::MemoryInputStream>(std::string(100000, 's')));
  EXPECT_EQ(readFile(file("s")), std::string(100000, 's'));
  bool closeOnExec = false;
  write.over(at("c"), CheckCloseOnExec(file("c"), &closeOnExec));
  EXPECT_TRUE(closeOnExec);
  EXPECT_EQ(readFile(file("c")), "x");
}

TEST_F(FileWriteTest, FailingDataKeepsWhatWasWritten) {
  class Failing final : public strevo::Writable {
   public:
    void writeBytesTo(strevo::OutputStream& out) const override {
      // 9000 bytes exceed the buffer by 808, so the error arrives after more than one bufferful,
      // and the remainder must reach the file as well.
      out.write(std::string(9000, 'p'));
      throw std::runtime_error("source broke");
    }
  };
  EXPECT_THROW(write(at("f"), Failing()), std::runtime_error);
  EXPECT_EQ(readFile(file("f")), std::string(9000, 'p')) << "what reached the file stays";
}

}  // namespace
}  // namespace fylo
