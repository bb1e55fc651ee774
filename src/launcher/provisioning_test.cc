#include "launcher/provisioning.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "daemonapi/vantle_exception.h"
#include "launcher/config/build_info.h"
#include "launcher/memo.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

struct ProvisioningTest : ::testing::Test {
  ScopedTempDir dir;
  std::string out = dir.file("out");
  std::string version = constants::BuildInfo::vantleVersion;

  std::string memo(const std::string& name) {
    return testing::readFile((cacheDir(out) / name).toString());
  }
  void seed(const std::string& name, const std::string& content) {
    writeFileAtomically(cacheDir(out) / name, content);
  }
};

TEST_F(ProvisioningTest, ClassPathFromAValidMemo) {
  const ScopedEnv repos("COURSIER_REPOSITORIES", "ivy2Local|central");
  testing::writeFile(dir.file("a.jar"), "");
  const std::string seeded = "[\"" + version + " central|ivy2Local|r1|r2\",[\"" + dir.file("a.jar") + "\"]]";
  seed(kClassPathMemo, seeded);
  // Either order of the configured repositories reuses the memo.
  for (const auto& configured : {std::vector<std::string>{"r2", "r1"}, {"r1", "r2"}}) {
    EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, configured),
              std::vector<fylo::Path>{fylo::Path(dir.file("a.jar"))});
  }
  EXPECT_EQ(memo(kClassPathMemo), seeded);
}

TEST_F(ProvisioningTest, AnEmptyClassPathIsValid) {
  const ScopedEnv repos("COURSIER_REPOSITORIES", std::nullopt);
  seed(kClassPathMemo, "[\"" + version + " |\",[]]");
  EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, {}), std::vector<fylo::Path>{});
}

TEST_F(ProvisioningTest, ClassPathMissesAreResolvedFromTheRepositories) {
  // Only local repositories: COURSIER_REPOSITORIES without "default" replaces
  // the default ones.
  const std::string none = "file:" + dir.file("none");
  const ScopedEnv cache("COURSIER_CACHE", dir.file("cache"));
  testing::writeFile(dir.file("a.jar"), "");
  const std::string seeded = "[\"" + version + " " + none + "|\",[\"" + dir.file("a.jar") + "\"]]";
  seed(kClassPathMemo, seeded);
  const ScopedEnv repos("COURSIER_REPOSITORIES", none);
  EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, {}).size(), 1u);
  std::filesystem::remove(dir.file("a.jar"));
  const std::string missing = "java.lang.RuntimeException: coursier.error.ResolutionError$CantDownloadModule: "
                              "Error downloading com.orvedal:vantle-runner-daemon_3:" + version +
                              "\n  not found: " + dir.file("none") + "/com/orvedal/vantle-runner-daemon_3/" +
                              version + "/vantle-runner-daemon_3-" + version + ".pom";
  EXPECT_EQ(testing::errorOf([&] { CoursierClient::resolveVantleDaemon(out, {}); }), missing);
  EXPECT_EQ(memo(kClassPathMemo), seeded) << "a failed provisioning leaves the memo";

  // The module published in a configured repository: resolved, memoised.
  const std::string repo = dir.file("repo");
  const std::string base = repo + "/com/orvedal/vantle-runner-daemon_3/" + version + "/vantle-runner-daemon_3-" + version;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  testing::writeFile(base + ".pom", "<project><groupId>com.orvedal</groupId><artifactId>vantle-runner-daemon_3"
                                    "</artifactId><version>" + version + "</version></project>");
  testing::writeFile(base + ".jar", "daemon");
  EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, {"file:" + repo}),
            std::vector<fylo::Path>{fylo::Path(base + ".jar")});
  EXPECT_EQ(memo(kClassPathMemo),
            "[\"" + version + " " + none + "|file:" + repo + "\",[\"" + base + ".jar\"]]");

  EXPECT_EQ(testing::errorOf([&] { CoursierClient::resolveVantleDaemon(out, {"foo", "https://u:p@h/r", "bar"}); }),
            "java.lang.RuntimeException: Invalid repository string:\n  Error parsing URL bar (no protocol: bar)\n"
            "  Error parsing URL foo (no protocol: foo)\n\n");
}

TEST_F(ProvisioningTest, JavaHomeFromAValidMemo) {
  std::filesystem::create_directories(dir.file("jdk"));
  seed(kJavaHomeMemo, "[\"zulu:21:0.0.4-162-4be9be:a:b\",\"" + dir.file("jdk") + "\"]");
  // COURSIER_REPOSITORIES is no part of this key.
  const ScopedEnv repos("COURSIER_REPOSITORIES", "anything");
  EXPECT_EQ(CoursierClient::resolveJavaHome("zulu:21", std::nullopt, out, {"b", "a"}),
            fylo::Path(dir.file("jdk")));
  seed(kJavaHomeMemo, "[\"zulu:21:idx:\",\"" + dir.file("jdk") + "\"]");
  EXPECT_EQ(CoursierClient::resolveJavaHome("zulu:21", "idx", out, {}), fylo::Path(dir.file("jdk")));
  std::filesystem::remove(dir.file("jdk"));
  EXPECT_EQ(testing::errorOf([&] { CoursierClient::resolveJavaHome("zulu:21", "idx", out, {}); }),
            "vantle.api.daemon.VantleException: No Java home is provisioned for the JVM id zulu:21: "
            "this launcher cannot download JDKs. Set vantle-jvm-version to system, or seed the memo "
            "<output directory>/vantle-daemon/cache/java-home with the JSON array [key, home "
            "directory] for this run's key.");
}

}  // namespace
}  // namespace vantle::launcher
