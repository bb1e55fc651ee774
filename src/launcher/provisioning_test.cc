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

TEST_F(ProvisioningTest, ClassPathMissesNeedProvisioning) {
  testing::writeFile(dir.file("a.jar"), "");
  const std::string seeded = "[\"" + version + " |\",[\"" + dir.file("a.jar") + "\"]]";
  seed(kClassPathMemo, seeded);
  {
    const ScopedEnv changed("COURSIER_REPOSITORIES", "elsewhere");
    EXPECT_THROW(CoursierClient::resolveVantleDaemon(out, {}), api::daemon::VantleException);
  }
  const ScopedEnv unset("COURSIER_REPOSITORIES", std::nullopt);
  EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, {}).size(), 1u);
  std::filesystem::remove(dir.file("a.jar"));
  EXPECT_TRUE(testing::errorOf([&] { CoursierClient::resolveVantleDaemon(out, {}); })
                  .starts_with("vantle.api.daemon.VantleException: The daemon class path is not "
                               "provisioned"));
  EXPECT_EQ(memo(kClassPathMemo), seeded) << "a failed provisioning leaves the memo";
}

TEST_F(ProvisioningTest, AMissMakesTheDaemonDirectoryOwnerOnly) {
  EXPECT_THROW(CoursierClient::resolveVantleDaemon(out, {}), api::daemon::VantleException);
  EXPECT_EQ(std::filesystem::status(out + "/vantle-daemon").permissions(),
            std::filesystem::perms::owner_all);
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
