/*
 * Checks the options file readers on real files and the property filter on the process-wide
 * property table, and fixes the values of some build constants. The file tests cover filtering,
 * line ends, links and failures in the middle of a read. The property test adds names to the
 * shared table, so tests that run later in the same process see them too.
 */
#include "launcher/config/client_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/error.h"
#include "base/system_properties.h"
#include "launcher/config/build_info.h"
#include "testsupport/test_support.h"

namespace vantle::client {
namespace {

using testing::ScopedTempDir;
using testing::writeFile;

TEST(ReadOptsFileLines, KeepsValuesAndInterpolates) {
  ScopedTempDir dir;
  const constants::VarMap vars = {{"HOME", "/h"}};
  // The file has not been written yet: a missing options file gives an empty list, not an error.
  EXPECT_EQ(readOptsFileLines(fylo::Path(dir.file(".vantle-jvm-opts")), vars),
            std::vector<std::string>{});

  // The "\r" after "$HOME" ends a line, so "a # b" is a value of its own, and its "#" is no
  // comment mark because it is not at the front. The blanks around "-Xmx1g" stay, since trimming
  // serves only to recognise blank and comment lines.
  writeFile(dir.file("opts"), "# comment\n\n   \t\n  # indented\n -Xmx1g \r\n-Dx=$HOME\ra # b");
  EXPECT_EQ(readOptsFileLines(fylo::Path(dir.file("opts")), vars),
            (std::vector<std::string>{" -Xmx1g ", "-Dx=/h", "a # b"}));

  ASSERT_EQ(::symlink(dir.file("opts").c_str(), dir.file("link").c_str()), 0);
  EXPECT_EQ(readOptsFileLines(fylo::Path(dir.file("link")), vars).size(), 3u);
  // A dangling link counts as a missing file, because the existence test follows links.
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  EXPECT_EQ(readOptsFileLines(fylo::Path(dir.file("dangling")), vars), std::vector<std::string>{});
}

TEST(ReadOptsFileLines, Failures) {
  ScopedTempDir dir;
  // C3 opens a two-byte character, and "(" cannot continue it.
  writeFile(dir.file("bad-utf8"), "-Xmx1g\n-D\xC3(\n");
  // The first line resolves and the second does not; the call throws as a whole and gives no
  // partial list.
  writeFile(dir.file("missing-var"), "$HOME\n$NOPE\n");
  // A directory passes the existence test, so this failure comes from the read itself.
  ASSERT_EQ(::mkdir(dir.file("a-dir").c_str(), 0755), 0);
  const struct {
    const char* file;
    std::string text;
  } cases[] = {
      {"bad-utf8", "java.nio.charset.MalformedInputException: Input length = 1"},
      {"missing-var",
       "java.lang.IllegalArgumentException: Cannot interpolate missing env var 'NOPE'"},
      {"a-dir", "java.io.IOException: read failed: Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      readOptsFileLines(fylo::Path(dir.file(c.file)), {{"HOME", "/h"}});
      ADD_FAILURE() << c.file;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.toString(), c.text) << c.file;
    }
  }
}

TEST(GetUserSetProperties, DropsPlatformProperties) {
  // The near misses matter most: "userx" only begins like a platform segment, "foo.user" has one
  // in second place, and ".dot" has an empty first segment.
  for (const char* name :
       {"user.home.x", "java.version", "line.separator", "path.separator", "os.name", "java",
        "javax.net.debug", "userx", "foo.user", ".dot", "library.jline.path"}) {
    base::setSystemProperty(name, std::string("v-") + name);
  }
  const auto props = getUserSetProperties();
  // "user.home" and "file.encoding" are not set above; they must be absent whether or not the
  // table holds them.
  for (const char* dropped : {"user.home", "user.home.x", "java.version", "line.separator",
                              "path.separator", "os.name", "java", "file.encoding"}) {
    EXPECT_EQ(props.count(dropped), 0u) << dropped;
  }
  for (const char* kept : {"javax.net.debug", "userx", "foo.user", ".dot", "library.jline.path"}) {
    EXPECT_EQ(props.count(kept), 1u) << kept;
    EXPECT_EQ(props.at(kept), std::string("v-") + kept);
  }
}

TEST(BuildInfo, Constants) {
  EXPECT_STREQ(constants::BuildInfo::defaultJvmVersion, "zulu:25");
  EXPECT_STREQ(constants::BuildInfo::vantleBinPlatform, "1");
  // Ties the two version constants together without fixing their text, so a new version needs no
  // change here.
  EXPECT_STREQ(constants::BuildInfo::vantleVersion, util::BuildInfo::vantleVersion);
  EXPECT_STRNE(constants::BuildInfo::vantleVersion, "");
  EXPECT_STREQ(Versions::coursierJvmIndexVersion, "0.0.4-162-4be9be");
  EXPECT_STREQ(Versions::jlineNativeVersion, "3.29.0");
}

}  // namespace
}  // namespace vantle::client
