#include "daemonclient/daemon_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "serial/typed/api.h"
#include "testsupport/test_support.h"

namespace vantle::client {
namespace {

using vantle::testing::readFile;
using vantle::testing::ScopedTempDir;
using vantle::testing::writeFile;

const DaemonConfig kBase{"0.1.0", "", {"-Xmx1g", "-Dx=1"}, {"central"}};

TEST(DaemonConfig, MismatchMessagesGoFromTheOldValueToTheNewOneInFieldOrder) {
  const struct {
    const char* description;
    DaemonConfig other;
    std::vector<std::string> want;
  } cases[] = {
      {"equal", kBase, {}},
      {"options reordered",
       {"0.1.0", "", {"-Dx=1", "-Xmx1g"}, {"central"}},
       {"JVM options changed (List(-Xmx1g, -Dx=1) -> List(-Dx=1, -Xmx1g))"}},
      {"a Java home instead of the system java",
       {"0.1.0", "/opt/jdk", {"-Xmx1g", "-Dx=1"}, {"central"}},
       {"Java version changed ( -> /opt/jdk)"}},
      {"version and repositories",
       {"0.2.0", "", {"-Xmx1g", "-Dx=1"}, {}},
       {"Vantle version changed (0.1.0 -> 0.2.0)",
        "Vantle repositories changed (List(central) -> List())"}},
      {"everything",
       {"2", "j", {}, {"r"}},
       {"Vantle version changed (0.1.0 -> 2)", "Java version changed ( -> j)",
        "JVM options changed (List(-Xmx1g, -Dx=1) -> List())",
        "Vantle repositories changed (List(central) -> List(r))"}},
      {"credentials in a repository URL are masked",
       {"0.1.0", "", {"-Xmx1g", "-Dx=1"}, {"https://user:secret@nexus.example/repo"}},
       {"Vantle repositories changed (List(central) -> List(https://***@nexus.example/repo))"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kBase.checkMismatchAgainst(c.other), c.want) << c.description;
  EXPECT_EQ(kBase.toString(), "DaemonConfig(0.1.0,,List(-Xmx1g, -Dx=1),List(central))");
}

TEST(DaemonConfig, TheFileHoldsIndentedJsonWithoutFinalLineEndForItsOwnerOnly) {
  ScopedTempDir dir;
  const fylo::Path file(dir.file("daemonLaunchFingerprint.json"));
  writeFile(file.toString(), "an older, longer content that must go entirely");
  ::chmod(file.toString().c_str(), 0644);
  const DaemonConfig empty{"0.1.0", "", {}, {}};
  empty.writeFile(file);
  EXPECT_EQ(readFile(file.toString()),
            "{\n  \"vantleVersion\": \"0.1.0\",\n  \"javaVersion\": \"\",\n  \"jvmOpts\": [],\n"
            "  \"vantleRepositories\": []\n}");
  struct stat st {};
  ASSERT_EQ(::stat(file.toString().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(DaemonConfig::readFile(file), empty);
  kBase.writeFile(file);
  EXPECT_EQ(DaemonConfig::readFile(file), kBase);
}

// The text is rendered directly; it must be what the codec writes, and it
// stands for the fingerprint only when it reads back unchanged.
TEST(DaemonConfig, TheDirectTextIsTheCodecsAndReadsBackWhenWellFormed) {
  const DaemonConfig cases[] = {
      kBase,
      {"", "", {}, {}},
      {"0.1.0", "/jdk \"x\"\\", {"-Dq=\"\n\t\x01", "-D\xc3\xbc=\xf0\x9f\x98\x80"}, {"", "a b"}},
      {"1", "/j", {std::string(300, 'x')}, {"https://u:p@r/x", "r2"}},
  };
  for (const DaemonConfig& c : cases) {
    const std::string json = c.toJson();
    EXPECT_EQ(json, quarlo::write(c, DaemonConfig::rw().writer, 2)) << c.toString();
    EXPECT_EQ(DaemonConfig::fromJson(json), c) << json;
    EXPECT_TRUE(c.isStoredAs(json)) << json;
    EXPECT_FALSE(c.isStoredAs(json + " ")) << json;
  }
  // Malformed UTF-8 reads back with replacements.
  ScopedTempDir dir;
  const fylo::Path file(dir.file("fp.json"));
  const DaemonConfig malformed{"0.1.0", "", {"-Dx=\xff"}, {}};
  malformed.writeFile(file);
  EXPECT_NE(DaemonConfig::readFile(file), malformed);
  EXPECT_FALSE(malformed.isStoredAs(malformed.toJson()));
}

TEST(DaemonConfig, ReadingTakesAnyKeyOrderIgnoresOtherKeysAndTakesFailuresAsAbsent) {
  ScopedTempDir dir;
  const fylo::Path file(dir.file("fp.json"));
  writeFile(file.toString(),
            R"({"jvmOpts":["-Xmx1g","-Dx=1"],"extra":1,"vantleRepositories":["central"],)"
            R"("javaVersion":"","vantleVersion":"0.1.0"})");
  EXPECT_EQ(DaemonConfig::readFile(file), kBase);
  for (const char* bad :
       {"", "not json", "[]", "null", R"({"vantleVersion":"1"})",
        R"({"vantleVersion":"1","javaVersion":"","jvmOpts":[]})",
        R"({"vantleVersion":1,"javaVersion":"","jvmOpts":{},"vantleRepositories":[]})"}) {
    writeFile(file.toString(), bad);
    EXPECT_EQ(DaemonConfig::readFile(file), std::nullopt) << bad;
  }
  EXPECT_EQ(DaemonConfig::readFile(fylo::Path(dir.file("missing"))), std::nullopt);
  const std::string error = vantle::testing::errorOf([] {
    quarlo::read(R"({"vantleVersion":"1","javaVersion":"","jvmOpts":[]})",
                 DaemonConfig::rw().reader,
                 /*trace=*/false);
  });
  EXPECT_NE(error.find("missing keys in dictionary: vantleRepositories"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace vantle::client
