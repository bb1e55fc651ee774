/*
 * Runs the build header reader on real files in a temporary directory and compares the header
 * text, or the full error text, with the expected one. Tables of small files cover the accepted
 * header forms, the bad header lines and the read failures. The later tests aim at file kinds, big
 * files and characters that fall on the border between two reads. Bad header lines arrive as
 * VantleException and read failures as RuntimeException with a cause, so the tests keep the two
 * types apart.
 */
#include "launcher/config/build_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "daemonapi/vantle_exception.h"
#include "launcher/config/yaml_compose.h"
#include "testsupport/test_support.h"

namespace vantle::constants {
namespace {

using testing::ScopedTempDir;
using testing::writeFile;

constexpr const char* kNotAtStart = "YAML header comments can only occur at the start of the file";

// Writes the file and reads it back under the same name. The name matters: it decides between
// whole-file and header-line reading, and it appears in the error block. Table cases reuse one
// name, so each write has to replace the content of the case before.
std::string headerOf(const ScopedTempDir& dir, const std::string& name,
                     const std::string& content) {
  writeFile(dir.file(name), content);
  return readBuildHeader(dir.file(name), name);
}

TEST(ReadBuildHeader, ExtractsLeadingHeaderLines) {
  ScopedTempDir dir;
  // A bare "//|" adds an empty line: "a: 1", "" and "b: 2" joined with "\n" give "a: 1\n\nb: 2".
  // The line ends of the file do not reach the result, so "\r\n" and "\r" both turn into "\n", and
  // the last header line needs no line end at all.
  const struct {
    const char* what;
    const char* content;
    const char* header;
  } cases[] = {
      {"empty file", "", ""},
      {"no header", "object foo\n", ""},
      {"shebang, bare line, code", "#!/usr/bin/env vantle\n//| a: 1\n//|\n//| b: 2\ncode\n",
       "a: 1\n\nb: 2"},
      {"blank content", "//| \n", ""},
      {"crlf and cr line ends", "//| a: 1\r\n//| b: 2\r//| c: 3", "a: 1\nb: 2\nc: 3"},
      {"content keeps blanks", "//|   x: 1  \n", "  x: 1  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(headerOf(dir, "build.vantle", c.content), c.header) << c.what;
  }
}

TEST(ReadBuildHeader, YamlFileIsReturnedWhole) {
  ScopedTempDir dir;
  // In a header scan the "//|a" line would be an error and the "\r\n" would be lost; the ".yaml"
  // name bypasses that scan, so the content has to come back byte for byte.
  const std::string content = "\xEF\xBB\xBF#!x\n//|a\r\nb: 1\n";
  EXPECT_EQ(headerOf(dir, "build.vantle.yaml", content), content);
}

TEST(ReadBuildHeader, ReportsBadHeaderLines) {
  ScopedTempDir dir;
  const struct {
    const char* what;
    const char* name;
    const char* content;
    const char* message;
  } cases[] = {
      {"missing blank", "build.vantle", "//| a: 1\n//| b: 2\n//|x\n",
       "[error] build.vantle:3:1\n//|x\n^\n"
       "YAML header comments must start with `//| ` with a newline separating the `|` and the "
       "data on the right\n"},
      {"after blank line", "build.vantle", "\n//| a: 1\n",
       "[error] build.vantle:2:1\n//| a: 1\n^\nYAML header comments can only occur at the start "
       "of the file\n"},
      {"shebang second", "build.vantle", "//| a: 1\n#!x\n//| b: 1\n",
       "[error] build.vantle:3:1\n//| b: 1\n^\nYAML header comments can only occur at the start "
       "of the file\n"},
      {"lone cr counts as line end", "build.vantle", "code\r\r//| a\n",
       "[error] build.vantle:3:1\n//| a\n^\nYAML header comments can only occur at the start of "
       "the file\n"},
      {"byte-order mark", "build.vantle", "\xEF\xBB\xBF\n//| a: 1\n",
       "[error] build.vantle:2:1\n//| a: 1\n^\nYAML header comments can only occur at the start "
       "of the file\n"},
      {"not a build file", "other.vantle", "x\n//|bad\n",
       "[error] other.vantle:2:1\n//|bad\n^\nYAML header can only be defined in the "
       "`build.vantle` file, not `other.vantle`\n"},
  };
  for (const auto& c : cases) {
    try {
      headerOf(dir, c.name, c.content);
      // Reached only when no exception came, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << c.what;
    } catch (const api::daemon::VantleException& e) {
      EXPECT_EQ(e.messageOrEmpty(), c.message) << c.what;
      EXPECT_EQ(e.typeName(), "vantle.api.daemon.VantleException");
    }
  }
}

TEST(ReadBuildHeader, LateHeaderLineFailsOnItsOwnLine) {
  ScopedTempDir dir;
  std::string content = "//| a: 1\n";
  for (int i = 2; i < 40; ++i) content += "code\n";
  content += "//| late: 1\n";
  try {
    headerOf(dir, "build.vantle", content);
    ADD_FAILURE();
  } catch (const api::daemon::VantleException& e) {
    EXPECT_EQ(e.messageOrEmpty(),
              std::string("[error] build.vantle:40:1\n//| late: 1\n^\n") + kNotAtStart + "\n");
  }
}

TEST(ReadBuildHeader, UnreadableFileIsRuntimeErrorWithCause) {
  ScopedTempDir dir;
  // The order counts: "missing" has to run before the next case creates "build.vantle" in the
  // shared directory. In the last case the input ends inside a two-byte character, which shows
  // only when the checker is told that the input is over.
  const struct {
    const char* what;
    const char* name;
    const char* content;  // nullptr: no file
    std::string text;
  } cases[] = {
      {"missing", "build.vantle", nullptr,
       "java.lang.RuntimeException: java.nio.file.NoSuchFileException: " +
           dir.file("build.vantle")},
      {"not UTF-8", "build.vantle", "//| a: \xFF\n",
       "java.lang.RuntimeException: java.nio.charset.MalformedInputException: Input length = 1"},
      {"yaml not UTF-8", "build.vantle.yaml", "a: \xC3",
       "java.lang.RuntimeException: java.nio.charset.MalformedInputException: Input length = 1"},
  };
  for (const auto& c : cases) {
    if (c.content != nullptr) writeFile(dir.file(c.name), c.content);
    try {
      readBuildHeader(dir.file(c.name), c.name);
      ADD_FAILURE() << c.what;
    } catch (const api::daemon::VantleException&) {
      ADD_FAILURE() << c.what;
    } catch (const base::RuntimeException& e) {
      EXPECT_EQ(e.toString(), c.text) << c.what;
      // The input/output error has to stay reachable as the cause, not only as text in the
      // message.
      EXPECT_NE(e.cause(), nullptr) << c.what;
    }
  }
}

TEST(ReadBuildHeader, RefusesWhatIsNoRegularFileWithoutBlocking) {
  ScopedTempDir dir;
  // A plain open of a FIFO for reading waits for a writer, and none comes here, so a reader that
  // checked the file kind only after such an open would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("build.vantle").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("build.vantle.yaml").c_str(), 0600), 0);
  // The file kind is judged at the link's target, but the expected message names the link itself.
  ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.yaml").c_str()), 0);
  ::mkdir(dir.file("dir.yaml").c_str(), 0700);
  for (const char* name : {"build.vantle", "build.vantle.yaml", "zero.yaml", "dir.yaml"}) {
    try {
      readBuildHeader(dir.file(name), name);
      ADD_FAILURE() << name;
    } catch (const base::RuntimeException& e) {
      EXPECT_EQ(e.toString(), "java.lang.RuntimeException: java.io.IOException: " + dir.file(name) +
                                  " is not a regular file")
          << name;
      EXPECT_NE(e.cause(), nullptr) << name;
    }
  }
}

// Makes `path` hold `content` followed by zero bytes up to `size` (a sparse
// file: big to read, cheap to make).
void sparseFile(const std::string& path, const std::string& content, off_t size) {
  writeFile(path, content);
  // A failed ASSERT returns from this helper only, not from the calling test, and it needs a
  // function that returns void.
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

TEST(ReadBuildHeader, BigFilesAreReadOnlyAsFarAsTheHeaderNeeds) {
  ScopedTempDir dir;
  // Past the YAML reader's limit, only enough to show that is read, and
  // the limit's message follows.
  sparseFile(dir.file("build.vantle.yaml"), "a: 1\n", off_t{16} << 20);
  const std::string yaml = readBuildHeader(dir.file("build.vantle.yaml"), "build.vantle.yaml");
  // Each zero byte counts as one code point, and reading stops after the piece that crosses the
  // limit. The text can thus pass the limit by at most one piece of 65536 bytes, well within the
  // 131072 allowed below, although the file holds 16 MiB.
  EXPECT_GT(yaml.size(), internal::yaml::kCodePointLimit);
  EXPECT_LT(yaml.size(), internal::yaml::kCodePointLimit + (std::size_t{1} << 17));
  const auto parsed = internal::yaml::composeFirstDocument(yaml);
  // The header reader raises no error of its own for an oversized file; it hands over just enough
  // text for the YAML step to report the limit, so both are checked together.
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.failure().message,
            "The incoming YAML document exceeds the limit: 3145728 code points.");

  // The lines after the header are scanned, not kept: a header before a
  // long run without any line end.
  sparseFile(dir.file("build.vantle"), "//| a: 1\n//| b: 2\ncode", off_t{16} << 20);
  EXPECT_EQ(readBuildHeader(dir.file("build.vantle"), "build.vantle"), "a: 1\nb: 2");
}

TEST(ReadBuildHeader, LineEndsAndCharactersCutBetweenPiecesOfTheRead) {
  ScopedTempDir dir;
  // The reads take 65536 bytes at a time.
  const std::string fill(65536 - 8, 'x');
  // The prefix "//| a: " has 7 bytes and the fill 65528, so the byte after them is number 65536,
  // the last of a full first piece. The cases place there a "\r" whose "\n" opens the next piece,
  // a "\r" that stands alone, and the first byte of a two-byte character.
  const struct {
    const char* what;
    std::string content;
    std::string header;
  } cases[] = {
      {"crlf across", "//| a: " + fill + "\r\n//| b: 2\n", "a: " + fill + "\nb: 2"},
      {"cr at the end of a piece", "//| a: " + fill + "\r//| b: 2", "a: " + fill + "\nb: 2"},
      {"two-byte character across", "//| a: " + fill + "\xc3\xa9\n", "a: " + fill + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(headerOf(dir, "build.vantle", c.content), c.header) << c.what;
  }
  // The cut character sits on a code line after the header, whose text is not kept, yet it must
  // still fail the read: the UTF-8 check goes on after the header has ended.
  writeFile(dir.file("build.vantle"), "//| a: 1\ncode " + fill + "\xc3");
  try {
    readBuildHeader(dir.file("build.vantle"), "build.vantle");
    ADD_FAILURE() << "a cut character at the end";
  } catch (const base::RuntimeException& e) {
    EXPECT_EQ(
        e.toString(),
        "java.lang.RuntimeException: java.nio.charset.MalformedInputException: Input length = 1");
  }
}

TEST(FormatError, PlacesCaretUnderColumn) {
  // Column 4 puts three blanks before the caret; column 1 below puts none, and empty texts still
  // keep their line ends.
  EXPECT_EQ(formatError("f.vantle", 7, 4, "abcdef", "boom"),
            "[error] f.vantle:7:4\nabcdef\n   ^\nboom\n");
  EXPECT_EQ(formatError("f", 1, 1, "", ""), "[error] f:1:1\n\n^\n\n");
}

}  // namespace
}  // namespace vantle::constants
