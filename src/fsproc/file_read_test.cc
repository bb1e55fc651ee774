/*
 * Runs the `read` operations on files in a temporary directory and compares text, bytes and lines
 * with what was put there. Leaks are found by counting the process's open descriptors before,
 * during and after a run, which needs Linux's /proc. A recording `Checker`, installed for the
 * length of one call, shows which reads are announced.
 */
#include "fsproc/file_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "fsproc/package.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::testing::ScopedTempDir;
using vantle::testing::writeFile;

// The number of descriptors open in this process.
int openDescriptors() {
  int count = 0;
  // Entries are named by descriptor number, so skipping a leading dot drops "." and "..". With 0,
  // 1 and 2 open the listing shows 0 to 3, and the result is 3.
  DIR* d = ::opendir("/proc/self/fd");
  while (const dirent* e = ::readdir(d)) count += e->d_name[0] != '.';
  ::closedir(d);
  return count - 1;  // the listing's own
}

// Records every path about to be read.
class RecordReads final : public Checker {
 public:
  void onRead(const Path& p) override { reads.push_back(p.toString()); }
  void onWrite(const Path&) override {}
  // In call order with repeats kept, so a read announced twice shows up as two entries.
  std::vector<std::string> reads;
};

class FileReadTest : public ::testing::Test {
 protected:
  // Calling it again with the same name replaces the content, which the tests use to change a file
  // between reads.
  Path put(const std::string& name, const std::string& content) const {
    writeFile(dir_.file(name), content);
    return at(name);
  }
  Path at(const std::string& name) const { return Path(dir_.path()) / RelPath(name); }

  ScopedTempDir dir_;
};

TEST_F(FileReadTest, LinesEndAtEveryKindOfLineEnd) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* description;
    std::string content;
    Lines lines;
  };
  // "\r\n" must count as one end, or an empty line would appear between "a" and "b". A final end
  // starts no further line: "a\n\n" gives "a" and "", not three lines.
  const Case cases[] = {
      {"CRLF, CR and LF", "a\r\nb\rc\n", {"a", "b", "c"}},
      {"one empty line", "a\n\n", {"a", ""}},
      {"empty file", "", {}},
      {"no final line end", "x\ny", {"x", "y"}},
  };
  for (const Case& c : cases) {
    const Path p = put("lines", c.content);
    EXPECT_EQ(read.lines(p), c.lines) << c.description;
    EXPECT_EQ(read.lines.stream(p).toArray(), c.lines) << c.description;
    EXPECT_EQ(read(p), c.content) << c.description;
  }
}

TEST_F(FileReadTest, MalformedInputIsReplacedInTextAndRefusedInLines) {
  // The byte 0xFF occurs nowhere in valid UTF-8. As text it becomes the three bytes of U+FFFD, as
  // bytes it stays, and `lines` fails although its first line is good.
  const Path p = put("bad", "ok\n\xFF\n");
  EXPECT_EQ(read(p), "ok\n\xEF\xBF\xBD\n");
  EXPECT_EQ(read.bytes(p), "ok\n\xFF\n");
  const int before = openDescriptors();
  try {
    read.lines(p);
    ADD_FAILURE() << "no error";
  } catch (const vantle::base::MalformedInputException& e) {
    EXPECT_EQ(e.toString(), "java.nio.charset.MalformedInputException: Input length = 1");
  }
  EXPECT_EQ(openDescriptors(), before) << "the file is closed after the failure";
}

TEST_F(FileReadTest, EachRunOpensTheFileAnewAndClosesItHoweverItEnds) {
  const Path p = put("three", "1\n2\n3\n");
  const strevo::Generator<std::string> lines = read.lines.stream(p);
  // Taken after the generator is made, so the count of one more inside the run shows that the run
  // itself opens the file.
  const int before = openDescriptors();
  std::vector<std::string> seen;
  EXPECT_EQ(lines.generate([&](const std::string& line) {
    seen.push_back(line);
    EXPECT_EQ(openDescriptors(), before + 1) << "open while the run is in progress";
    return strevo::Action::End;
  }),
            strevo::Action::End);
  EXPECT_EQ(seen, std::vector<std::string>{"1"});
  EXPECT_EQ(openDescriptors(), before);
  // An exception from the handler leaves through the run, which must close the file on that way
  // out too.
  EXPECT_THROW(lines.foreach ([](const std::string&) { throw std::runtime_error("handler"); }),
               std::runtime_error);
  EXPECT_EQ(openDescriptors(), before);
  put("three", "changed\n");
  EXPECT_EQ(lines.toArray(), std::vector<std::string>{"changed"});
}

TEST_F(FileReadTest, LongFilesReadWhole) {
  std::string content;
  std::vector<std::string> expected;
  // The content comes to 66390 bytes, so a reader working in blocks may find an "\xC3\xA9" or
  // "\r\n" pair split between two of them.
  for (int i = 0; i < 5000; ++i) {
    expected.push_back("line " + std::to_string(i) + " \xC3\xA9");
    content += expected.back() + (i % 2 ? "\r\n" : "\n");
  }
  const Path p = put("long", content);
  EXPECT_EQ(read.bytes(p), content);
  EXPECT_EQ(read.lines(p), expected);
}

TEST_F(FileReadTest, StreamsAreOpenedCloseOnExecAndErrorsNameThePath) {
  const Path p = put("f", "abc");
  const auto in = read.inputStream(p);
  const auto* fd = dynamic_cast<const strevo::FdInputStream*>(in.get());
  ASSERT_NE(fd, nullptr);
  EXPECT_NE(::fcntl(fd->fd(), F_GETFD) & FD_CLOEXEC, 0);
  in->close();

  const std::string missing = "java.nio.file.NoSuchFileException: " + dir_.file("missing");
  // `inputStream` reads nothing here, so its error has to come from opening the file.
  const std::vector<std::function<void()>> readers = {
      [&] { read(at("missing")); },
      [&] { read.bytes(at("missing")); },
      [&] { read.inputStream(at("missing")); },
      [&] { read.lines(at("missing")); },
  };
  for (const auto& r : readers) {
    try {
      r();
      ADD_FAILURE() << "no error";
    } catch (const vantle::base::NoSuchFileException& e) {
      EXPECT_EQ(e.toString(), missing);
    }
  }
  // Linux lets a directory be opened for reading and fails the read itself, a later step than the
  // one a missing file fails at.
  EXPECT_THROW(read(Path(dir_.path())), vantle::base::IOException) << "a directory";
}

TEST_F(FileReadTest, ConsultsTheCheckerBeforeReading) {
  const Path p = put("f", "x\n");
  const auto recorder = std::make_shared<RecordReads>();
  checker().withValue(recorder, [&] {
    read(p);
    read.lines(p);
  });
  // One entry for each call: `lines` announces the file once, not once a line.
  EXPECT_EQ(recorder->reads, (std::vector<std::string>{p.toString(), p.toString()}));
}

}  // namespace
}  // namespace fylo
