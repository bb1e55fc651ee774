/*
 * Checks how the daemon's class path and a JDK's home are answered from a memo or, on a miss,
 * provisioned anew. The tests seed or read the raw memo text under `out`, so they pin the format
 * of the key as well as the value. Tests of a miss point COURSIER_REPOSITORIES at directories of
 * the test and keep the caches there too, so nothing is downloaded. Where a provisioning fails,
 * the tests look at the failure and at what it leaves on disk.
 */
#include "launcher/provisioning.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "daemonapi/vantle_exception.h"
#include "launcher/config/build_info.h"
#include "launcher/memo.h"
#include "resolver/archive_fixture.h"
#include "resolver/jvm_id.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

struct ProvisioningTest : ::testing::Test {
  // `dir` has to stay the first member: `out` is computed from it, and members are initialised in
  // the order of their declaration.
  ScopedTempDir dir;
  std::string out = dir.file("out");
  std::string version = constants::BuildInfo::vantleVersion;

  // Gives the stored text unparsed, so a change of spacing, order or quoting in the memo fails a
  // test too.
  std::string memo(const std::string& name) {
    return testing::readFile((cacheDir(out) / name).toString());
  }
  void seed(const std::string& name, const std::string& content) {
    writeFileAtomically(cacheDir(out) / name, content);
  }
};

// The key is the version, a blank, the sorted entries of COURSIER_REPOSITORIES, a `|` and the
// sorted configured repositories. Here `ivy2Local|central` becomes `central|ivy2Local`, and both
// {r2, r1} and {r1, r2} become `r1|r2`.
TEST_F(ProvisioningTest, ClassPathFromAValidMemo) {
  const ScopedEnv repos("COURSIER_REPOSITORIES", "ivy2Local|central");
  // An empty file is enough, since a memo's validity asks only that the listed paths exist.
  testing::writeFile(dir.file("a.jar"), "");
  const std::string seeded =
      "[\"" + version + " central|ivy2Local|r1|r2\",[\"" + dir.file("a.jar") + "\"]]";
  seed(kClassPathMemo, seeded);
  // Either order of the configured repositories reuses the memo.
  for (const auto& configured : {std::vector<std::string>{"r2", "r1"}, {"r1", "r2"}}) {
    EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, configured),
              std::vector<fylo::Path>{fylo::Path(dir.file("a.jar"))});
  }
  EXPECT_EQ(memo(kClassPathMemo), seeded);
}

// With no repository from either source the key ends in a lone `|`. An empty list has no path that
// could be missing, so it is a hit; taken for a miss, it would be provisioned from the default
// repositories.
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
  // The key still matches after this; the missing file alone turns the hit into a miss.
  std::filesystem::remove(dir.file("a.jar"));
  const std::string missing =
      "java.lang.RuntimeException: coursier.error.ResolutionError$CantDownloadModule: "
      "Error downloading com.orvedal:vantle-runner-daemon_3:" +
      version + "\n  not found: " + dir.file("none") + "/com/orvedal/vantle-runner-daemon_3/" +
      version + "/vantle-runner-daemon_3-" + version + ".pom";
  EXPECT_EQ(testing::errorOf([&] { CoursierClient::resolveVantleDaemon(out, {}); }), missing);
  EXPECT_EQ(memo(kClassPathMemo), seeded) << "a failed provisioning leaves the memo";

  // The module published in a configured repository: resolved, memoised.
  const std::string repo = dir.file("repo");
  const std::string base = repo + "/com/orvedal/vantle-runner-daemon_3/" + version +
                           "/vantle-runner-daemon_3-" + version;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  testing::writeFile(base + ".pom",
                     "<project><groupId>com.orvedal</groupId><artifactId>vantle-runner-daemon_3"
                     "</artifactId><version>" +
                         version + "</version></project>");
  testing::writeFile(base + ".jar", "daemon");
  // The added repository changes the key, so the seeded memo no longer applies. A jar in a `file:`
  // repository is used where it lies, hence the expected path under `repo` and not under the
  // cache.
  EXPECT_EQ(CoursierClient::resolveVantleDaemon(out, {"file:" + repo}),
            std::vector<fylo::Path>{fylo::Path(base + ".jar")});
  EXPECT_EQ(memo(kClassPathMemo),
            "[\"" + version + " " + none + "|file:" + repo + "\",[\"" + base + ".jar\"]]");

  // The errors come in sorted order, `bar` before `foo`, because the repositories are sorted
  // before they are parsed. The https entry parses and adds no line.
  EXPECT_EQ(testing::errorOf([&] {
              CoursierClient::resolveVantleDaemon(out, {"foo", "https://u:p@h/r", "bar"});
            }),
            "java.lang.RuntimeException: Invalid repository string:\n  Error parsing URL bar (no "
            "protocol: bar)\n"
            "  Error parsing URL foo (no protocol: foo)\n\n");
}

TEST_F(ProvisioningTest, AMissMakesTheDaemonDirectoryOwnerOnly) {
  // Only an empty local repository: nothing is downloaded.
  const ScopedEnv repos("COURSIER_REPOSITORIES", "file:" + dir.file("empty"));
  const ScopedEnv cache("COURSIER_CACHE", dir.file("cache"));
  EXPECT_THROW(CoursierClient::resolveVantleDaemon(out, {}), base::RuntimeException);
  // The call has failed, yet the directory exists with its final permissions: they are set on the
  // way to provisioning, not after it succeeds.
  EXPECT_EQ(std::filesystem::status(out + "/vantle-daemon").permissions(),
            std::filesystem::perms::owner_all);
}

// The key joins the id, the index version and the sorted repositories with colons, so {b, a} ends
// it with `a:b`. Without an index version the build's default is filled in; the literal below has
// to change together with that default.
TEST_F(ProvisioningTest, JavaHomeFromAValidMemo) {
  std::filesystem::create_directories(dir.file("jdk"));
  seed(kJavaHomeMemo, "[\"zulu:21:0.0.4-162-4be9be:a:b\",\"" + dir.file("jdk") + "\"]");
  // COURSIER_REPOSITORIES is no part of this key.
  const ScopedEnv repos("COURSIER_REPOSITORIES", "anything");
  EXPECT_EQ(CoursierClient::resolveJavaHome("zulu:21", std::nullopt, out, {"b", "a"}),
            fylo::Path(dir.file("jdk")));
  // Without repositories the key still keeps the colon after the index version.
  seed(kJavaHomeMemo, "[\"zulu:21:idx:\",\"" + dir.file("jdk") + "\"]");
  EXPECT_EQ(CoursierClient::resolveJavaHome("zulu:21", "idx", out, {}),
            fylo::Path(dir.file("jdk")));
}

// Provisioning against a local repository only: COURSIER_REPOSITORIES names
// it, and both caches live in the test's directory.
struct JavaHomeProvisioningTest : ProvisioningTest {
  // The order matters here too: `repos` is built from `repo`, and `repo` from the `dir` of the
  // base fixture.
  std::string repo = dir.file("repo");
  std::string platform = resolver::JvmPlatform::current().key();
  ScopedEnv repos{"COURSIER_REPOSITORIES", "file://" + repo};
  ScopedEnv cache{"COURSIER_CACHE", dir.file("v1")};
  ScopedEnv arc{"COURSIER_ARCHIVE_CACHE", dir.file("arc")};
  ScopedEnv ci{"CI", "1"};

  // The index module at the default index version, its one JDK "zulu" 25.0.2
  // in the archive `entries`.
  void publish(const std::vector<resolver::testing::FixtureEntry>& entries) {
    const std::string v = client::Versions::coursierJvmIndexVersion;
    const std::string module = repo + "/io/get-coursier/jvm/indices/index-" + platform + "/" + v +
                               "/index-" + platform + "-" + v;
    std::filesystem::create_directories(std::filesystem::path(module).parent_path());
    testing::writeFile(module + ".pom",
                       "<project><groupId>io.get-coursier.jvm.indices</groupId><artifactId>index-" +
                           platform + "</artifactId><version>" + v + "</version></project>");
    resolver::testing::writeArchive(repo + "/zulu.tar.gz", "tgz", entries);
    // The index is a JSON entry inside the module's jar. It maps a JDK name and version to an
    // archive address, whose `tgz+` prefix tells how to unpack what the URL names.
    resolver::testing::writeArchive(
        module + ".jar", "zip",
        {resolver::testing::FixtureEntry::file(
            "coursier/jvm/indices/v1/" + platform + ".json",
            "{\"zulu\": {\"25.0.2\": \"tgz+file://" + repo + "/zulu.tar.gz\"}}")});
  }
};

TEST_F(JavaHomeProvisioningTest, ProvisionsAndMemoises) {
  publish(resolver::testing::tinyJdk("zulu-25"));
  // The archive cache mirrors the URL: the scheme `file`, then the absolute path of the archive as
  // a directory, then the archive's single top directory as the home.
  const std::string home = dir.file("arc") + "/file" + repo + "/zulu.tar.gz/zulu-25";
  // The request `zulu:25` is met by the listed 25.0.2, while the memo's key keeps the id as it was
  // asked for.
  EXPECT_EQ(CoursierClient::resolveJavaHome("zulu:25", std::nullopt, out, {}), fylo::Path(home));
  EXPECT_TRUE(std::filesystem::exists(home + "/bin/java"));
  EXPECT_EQ(memo(kJavaHomeMemo),
            "[\"zulu:25:" + std::string(client::Versions::coursierJvmIndexVersion) + ":\",\"" +
                home + "\"]");
  // The memo answers while the home exists, even with the repository gone.
  std::filesystem::remove_all(repo);
  EXPECT_EQ(CoursierClient::resolveJavaHome("zulu:25", std::nullopt, out, {}), fylo::Path(home));
}

TEST_F(JavaHomeProvisioningTest, FailuresLeaveNoMemo) {
  using resolver::testing::FixtureEntry;
  const std::string missing =
      "coursier.error.ResolutionError$CantDownloadModule: Error downloading "
      "io.get-coursier.jvm.indices:index-" +
      platform + ":idx\n  not found: " + repo + "/io/get-coursier/jvm/indices/index-" + platform +
      "/idx/index-" + platform + "-idx.pom";
  // Index version `idx` is not published, so the lookup ends at its missing pom. The text has no
  // `java.lang.RuntimeException:` in front, unlike the same failure of the class path.
  EXPECT_EQ(testing::errorOf([&] { CoursierClient::resolveJavaHome("zulu:21", "idx", out, {}); }),
            missing);
  EXPECT_EQ(
      testing::errorOf([&] { CoursierClient::resolveJavaHome("zulu:21", "idx", out, {"foo"}); }),
      "java.lang.RuntimeException: Invalid repository string:\n"
      "  Error parsing URL foo (no protocol: foo)\n\n");

  publish(
      {FixtureEntry::file("zulu-25/bin/java", "x"), FixtureEntry::symlink("zulu-25/lib", "/etc")});
  EXPECT_EQ(
      testing::errorOf([&] { CoursierClient::resolveJavaHome("zulu:25", std::nullopt, out, {}); }),
      "java.io.IOException: Refusing to extract " + repo +
          "/zulu.tar.gz: symbolic link "
          "'zulu-25/lib' -> '/etc' points outside the extraction directory");
  EXPECT_FALSE(std::filesystem::exists((cacheDir(out) / kJavaHomeMemo).toString()));
  // No unpacked directory remains either, so a later run cannot take a partly extracted JDK for a
  // finished one.
  EXPECT_FALSE(std::filesystem::exists(dir.file("arc") + "/file" + repo + "/zulu.tar.gz"));
}

}  // namespace
}  // namespace vantle::launcher
