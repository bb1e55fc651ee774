#include "launcher/config/build_header.h"

#include <gtest/gtest.h>

#include "daemonapi/vantle_exception.h"
#include "testsupport/test_support.h"

namespace vantle::constants {
namespace {

using testing::ScopedTempDir;
using testing::writeFile;

constexpr const char* kNotAtStart = "YAML header comments can only occur at the start of the file";

std::string headerOf(const ScopedTempDir& dir, const std::string& name,
                     const std::string& content) {
  writeFile(dir.file(name), content);
  return readBuildHeader(dir.file(name), name);
}

TEST(ReadBuildHeader, ExtractsLeadingHeaderLines) {
  ScopedTempDir dir;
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
      EXPECT_NE(e.cause(), nullptr) << c.what;
    }
  }
}

TEST(FormatError, PlacesCaretUnderColumn) {
  EXPECT_EQ(formatError("f.vantle", 7, 4, "abcdef", "boom"),
            "[error] f.vantle:7:4\nabcdef\n   ^\nboom\n");
  EXPECT_EQ(formatError("f", 1, 1, "", ""), "[error] f:1:1\n\n^\n\n");
}

}  // namespace
}  // namespace vantle::constants
