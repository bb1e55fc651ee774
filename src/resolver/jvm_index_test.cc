/*
 * Checks how a JVM index is read from either JSON format or from jars, and how a name and a
 * version text lead to one archive. The lookup tests run tables of queries against two constant
 * JSON texts and compare a single string per query, so successes and failure reasons share one
 * expected column. The jar tests build small zip files in a temporary directory, which lets them
 * check the choice of entry and the reported cause against real archives.
 */
#include "resolver/jvm_index.h"

#include <gtest/gtest.h>

#include "resolver/archive_fixture.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::FixtureEntry;

const JvmPlatform kLinux{"linux", "amd64"};

// The 17.0.x keys make the ordering visible: 17.0.18 must beat 17.0.9, which a plain text
// comparison would reverse. The zulu keys 9.9 and 9.8 hold a descriptor without a type and one
// with an unknown type; the other zulu lookups still succeed, so a bad descriptor fails when it is
// looked up and not when the index is parsed.
constexpr const char* kShort = R"({
  "temurin": {
    "11.0.25": "tgz+https://h/t11.0.25.tar.gz",
    "17.0.2": "tgz+https://h/t17.0.2.tar.gz",
    "17.0.9": "tgz+https://h/t17.0.9.tar.gz",
    "17.0.18": "tgz+https://h/t17.0.18.tar.gz",
    "21.0.10": "zip+https://h/t21.0.10.zip",
    "8.0-302": "tgz+https://h/t8.tar.gz"
  },
  "zulu": {
    "25.0.1": "tgz+https://h/z25.0.1.tar.gz",
    "25.0.2": "tgz+https://h/z25.0.2.tar.gz",
    "26-ea": "tgz+https://h/z26ea.tar.gz",
    "9.9": "https://h/no-type.tar.gz",
    "9.8": "rar+https://h/z.rar"
  }
})";

// The empty "arm64" and "darwin" objects tell three failures apart: an architecture without names,
// an OS without architectures, and an OS that is absent, such as windows.
constexpr const char* kFull = R"({
  "linux": {
    "amd64": {
      "jdk@temurin": {
        "1.17.0.2": "tgz+https://h/f17.0.2.tar.gz",
        "1.17.0.9": "tgz+https://h/f17.0.9.tar.gz",
        "1.8.0-302": "tgz+https://h/f8.tar.gz"
      }
    },
    "arm64": {}
  },
  "darwin": {}
})";

// Flattens a lookup to "name version url", or to "error: " and the reason. The archive type is not
// part of the text, so a wrong type alone would not show here.
std::string lookupText(const JvmIndex& index, const char* name, const char* version,
                       const JvmPlatform& platform = kLinux) {
  auto r = index.lookup(name, version, platform);
  if (!r.ok()) return "error: " + r.failure();
  return r.value().name + " " + r.value().version + " " + r.value().archive.url;
}

TEST(JvmIndex, ShortFormatLookup) {
  JvmIndex index = JvmIndex::fromShortJson(kShort, kLinux);
  // "17.0.2" is a key and is returned as it stands, while "17.0" is not one and becomes "17.0+",
  // which selects 17.0.18. The range "[17,17.0.10)" shuts out 17.0.18 and leaves 17.0.9. These
  // keys do not all start with "1.", so "1.17" is taken literally and matches nothing.
  const struct {
    const char* name;
    const char* version;
    std::string expected;
  } cases[] = {
      {"temurin", "17", "temurin 17.0.18 https://h/t17.0.18.tar.gz"},
      {"temurin", "17+", "temurin 17.0.18 https://h/t17.0.18.tar.gz"},
      {"temurin", "17.0.2", "temurin 17.0.2 https://h/t17.0.2.tar.gz"},
      {"temurin", "17.0", "temurin 17.0.18 https://h/t17.0.18.tar.gz"},
      {"temurin", "[17,17.0.10)", "temurin 17.0.9 https://h/t17.0.9.tar.gz"},
      {"temurin", "(,12)", "temurin 11.0.25 https://h/t11.0.25.tar.gz"},
      {"temurin", "[1,)", "temurin 21.0.10 https://h/t21.0.10.zip"},
      {"temurin", "latest.release", "temurin 21.0.10 https://h/t21.0.10.zip"},
      {"temurin", "8", "temurin 8.0-302 https://h/t8.tar.gz"},
      {"zulu", "25", "zulu 25.0.2 https://h/z25.0.2.tar.gz"},
      {"zulu", "26", "error: No zulu version matching '26' found"},  // 26-ea is below 26
      {"zulu", "26-ea", "zulu 26-ea https://h/z26ea.tar.gz"},
      {"temurin", "1.17", "error: No temurin version matching '1.17' found"},
      {"temurin", "19", "error: No temurin version matching '19' found"},
      {"temurin", "[17", "error: Invalid version constraint '[17'"},
      {"corretto", "17", "error: JVM corretto not found"},
      {"zulu", "9.9", "error: Malformed url descriptor 'https://h/no-type.tar.gz'"},
      {"zulu", "9.8", "error: Unrecognized archive type 'rar'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupText(index, c.name, c.version), c.expected) << c.name << ":" << c.version;
  }
  // The short format names no platform itself, so its content is filed under the one given to
  // fromShortJson. Another OS or architecture therefore fails although temurin 17 exists for
  // linux-amd64.
  EXPECT_EQ(lookupText(index, "temurin", "17", {"darwin", "amd64"}),
            "error: No JVM found for OS darwin");
  EXPECT_EQ(lookupText(index, "temurin", "17", {"linux", "arm64"}),
            "error: No JVM found for OS linux and CPU architecture arm64");
}

TEST(JvmIndex, FullFormatLookup) {
  JvmIndex index = JvmIndex::fromFullJson(kFull);
  const struct {
    const char* name;
    const char* version;
    const JvmPlatform platform;
    std::string expected;
  } cases[] = {
      {"temurin", "17", kLinux, "temurin 1.17.0.9 https://h/f17.0.9.tar.gz"},
      {"temurin", "1.17.0.2", kLinux, "temurin 1.17.0.2 https://h/f17.0.2.tar.gz"},
      {"temurin", "17.0.2", kLinux, "temurin 1.17.0.2 https://h/f17.0.2.tar.gz"},
      {"temurin", "1.8", kLinux, "temurin 1.8.0-302 https://h/f8.tar.gz"},
      {"temurin", "[1,)", kLinux, "temurin 1.17.0.9 https://h/f17.0.9.tar.gz"},
      {"temurin", "21", kLinux, "error: No temurin version matching '1.21' found"},
      {"zulu", "17", kLinux, "error: JVM zulu not found"},
      {"temurin", "17", {"linux", "arm64"}, "error: JVM temurin not found"},
      {"temurin",
       "17",
       {"darwin", "amd64"},
       "error: No JVM found for OS darwin and CPU architecture amd64"},
      {"temurin", "17", {"windows", "amd64"}, "error: No JVM found for OS windows"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupText(index, c.name, c.version, c.platform), c.expected)
        << c.name << ":" << c.version;
  }
}

// Covers well-formed JSON of the wrong shape, a number where versions belong, and text that breaks
// off. Only the exception's name is searched for, so the rest of the message may change.
TEST(JvmIndex, MalformedJson) {
  EXPECT_NE(vantle::testing::errorOf([] {
              JvmIndex::fromShortJson("{\"temurin\": 3}", kLinux);
            }).find("TraceException"),
            std::string::npos);
  EXPECT_NE(vantle::testing::errorOf([] { JvmIndex::fromFullJson("[1"); }).find("TraceException"),
            std::string::npos);
}

class JvmIndexJarTest : public ::testing::Test {
 protected:
  std::string jar(const std::string& name, const std::vector<FixtureEntry>& entries) {
    std::string path = dir_.file(name);
    testing::writeArchive(path, "zip", entries);
    return path;
  }
  vantle::testing::ScopedTempDir dir_;
};

// The full entry is written first and has no zulu, so finding zulu 25.0.2 proves that the short
// entry wins by its name and not by its position in the jar.
TEST_F(JvmIndexJarTest, ReadsShortEntryBeforeFullOne) {
  auto both =
      jar("both.jar", {FixtureEntry::file("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
                       FixtureEntry::file("index.json", kFull),
                       FixtureEntry::file("coursier/jvm/indices/v1/linux-amd64.json", kShort)});
  JvmIndex index = JvmIndex::fromJars({fylo::Path(both)}, kLinux);
  EXPECT_EQ(lookupText(index, "zulu", "25"), "zulu 25.0.2 https://h/z25.0.2.tar.gz");

  // With index.json alone the full parser must run, which shows in the "1." of the returned key.
  auto full = jar("full.jar", {FixtureEntry::file("index.json", kFull)});
  EXPECT_EQ(lookupText(JvmIndex::fromJars({fylo::Path(full)}, kLinux), "temurin", "17"),
            "temurin 1.17.0.9 https://h/f17.0.9.tar.gz");
}

// The jar does hold a short index, but for linux-arm64, and that must not answer a request for
// linux-amd64.
TEST_F(JvmIndexJarTest, NoIndexEntry) {
  auto empty =
      jar("empty.jar", {FixtureEntry::file("META-INF/MANIFEST.MF", "x"),
                        FixtureEntry::file("coursier/jvm/indices/v1/linux-arm64.json", kShort)});
  try {
    JvmIndex::fromJars({fylo::Path(empty)}, kLinux);
    // Reached only when fromJars returns normally; without it the test would pass with no
    // exception at all.
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(
        e.toString(),
        "java.lang.Exception: No index found in io.get-coursier.jvm.indices:index-linux-amd64");
    // The cause pairs each entry name with a flag, true for the short format and false for the
    // full one.
    EXPECT_EQ(base::errorText(e.cause()),
              "java.lang.Exception: (coursier/jvm/indices/v1/linux-amd64.json,true) or "
              "(index.json,false) not found in " +
                  empty);
  }
}

// An unreadable jar is an error of its own and is not treated as a jar without an index.
TEST_F(JvmIndexJarTest, NotAZip) {
  std::string path = dir_.file("bad.jar");
  vantle::testing::writeFile(path, "not a zip at all");
  EXPECT_EQ(vantle::testing::errorOf([&] { JvmIndex::fromJars({fylo::Path(path)}, kLinux); }),
            "java.io.IOException: Corrupt archive " + path + ": Unrecognized archive format");
}

}  // namespace
}  // namespace vantle::resolver
