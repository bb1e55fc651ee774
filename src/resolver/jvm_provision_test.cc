/*
 * Runs provisionJavaHome from end to end against a small Maven repository in a temporary
 * directory. SetUp writes two JDK archives, and each test publishes an index module whose
 * descriptors point back into that repository. The repository is reached through a local HTTP
 * server or through file URLs. The checks cover the resulting home, the number of requests, what
 * the two caches hold on disk, and the error texts.
 */
#include "resolver/jvm_provision.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "resolver/archive_fixture.h"
#include "resolver/repo_server_fixture.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::FixtureEntry;
using testing::readLines;
using testing::writeFixture;
namespace fs = std::filesystem;

const JvmPlatform kLinux{"linux", "amd64"};
constexpr const char* kModuleDir = "/io/get-coursier/jvm/indices/index-linux-amd64";

class JvmProvisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = tmp_.file("repo");
    fs::create_directories(repo_ + "/archives");
    testing::writeArchive(repo_ + "/archives/zulu-25.0.2.tar.gz", "tgz",
                          testing::tinyJdk("zulu-25.0.2"));
    // The directory inside this zip is named differently from the archive, so the expected home
    // can only come from looking at the unpacked content.
    testing::writeArchive(repo_ + "/archives/temurin-17.zip", "zip",
                          testing::tinyJdk("jdk-17.0.18+8"));
  }

  // Publishes the index module at `version` with the given jar entries.
  void publishIndex(const std::string& version, const std::vector<FixtureEntry>& entries) {
    // Follows the Maven layout, in which the version appears both in the directory and in the file
    // names. The POM declares no dependencies, so the module's class path is its own jar.
    std::string dir = repo_ + kModuleDir + "/" + version;
    writeFixture(dir + "/index-linux-amd64-" + version + ".pom",
                 "<project><modelVersion>4.0.0</modelVersion>"
                 "<groupId>io.get-coursier.jvm.indices</groupId>"
                 "<artifactId>index-linux-amd64</artifactId><version>" +
                     version + "</version></project>\n");
    testing::writeArchive(dir + "/index-linux-amd64-" + version + ".jar", "zip", entries);
  }

  // `base` is the server's URL or the file URL of the repository. The archive of 25.0.1 is one
  // that SetUp does not write; "zulu:25" still works because 25.0.2 is higher, and only the exact
  // version reaches the missing file.
  std::string shortIndex(const std::string& base) {
    return "{\"zulu\": {\"25.0.1\": \"tgz+" + base +
           "/archives/missing.tar.gz\", "
           "\"25.0.2\": \"tgz+" +
           base +
           "/archives/zulu-25.0.2.tar.gz\"}, "
           "\"temurin\": {\"17.0.18\": \"zip+" +
           base + "/archives/temurin-17.zip\"}}";
  }

  // The result keeps a pointer to `cache`, so the cache must outlive it.
  JvmProvisioning provisioning(const FileCache& cache, const std::string& root,
                               const std::string& version) {
    return {&cache, {MavenRepository{root, std::nullopt}}, version, tmp_.file("arc"), kLinux};
  }

  // Small retry and timeout values bound the time a failing download can take.
  CacheOptions options() {
    CacheOptions o;
    o.location = tmp_.file("v1");
    o.retries = 1;
    o.retryBackoffMillis = 1;
    o.timeoutMillis = 2000;
    return o;
  }

  vantle::testing::ScopedTempDir tmp_;
  std::string repo_;
};

TEST_F(JvmProvisionTest, DownloadsOnceThenRunsWarm) {
  std::string log = tmp_.file("requests.log");
  std::string rules = tmp_.file("rules.json");
  writeFixture(rules, "[]");
  testing::ServerOptions server;
  server.root = repo_;
  server.rulesFile = rules;
  server.logFile = log;
  testing::RepoServer http(server);
  // Published only after the server has started, because the descriptors contain its URL with the
  // port.
  publishIndex("0.0.1", {FixtureEntry::file("coursier/jvm/indices/v1/linux-amd64.json",
                                            shortIndex(http.url()))});

  std::string home;
  {
    // Each run gets a FileCache of its own, so the warm run has to rely on the files on disk and
    // not on state in memory.
    FileCache cache(options());
    home = provisionJavaHome("zulu:25", provisioning(cache, http.url(), "0.0.1"));
  }
  const std::string port = std::to_string(http.port());
  // The archive's file name is itself a directory here, with the JDK's top directory inside it.
  // The colon before the port is escaped as %3A.
  EXPECT_EQ(home, tmp_.file("arc") + "/http/127.0.0.1%3A" + port +
                      "/archives/zulu-25.0.2.tar.gz/zulu-25.0.2");
  EXPECT_TRUE(fs::exists(home + "/bin/java"));
  EXPECT_TRUE(
      fs::exists(tmp_.file("v1") + "/http/127.0.0.1%3A" + port + "/archives/zulu-25.0.2.tar.gz"));
  // The count after the first run is the baseline. Only a lower bound is checked for it, while the
  // warm run must leave it exactly equal.
  const std::size_t requests = readLines(log).size();
  EXPECT_GE(requests, 3u);  // POM, jar, archive (and their checksums)

  // Warm: no request, and the unpacked tree is not touched.
  vantle::testing::writeFile(home + "/kept", "");
  {
    FileCache cache(options());
    EXPECT_EQ(provisionJavaHome("zulu:25", provisioning(cache, http.url(), "0.0.1")), home);
  }
  EXPECT_EQ(readLines(log).size(), requests);
  // The marker file would be gone if the directory had been replaced by a fresh unpack.
  EXPECT_TRUE(fs::exists(home + "/kept"));

  // A descriptor whose archive is missing fails with the cache's text and
  // leaves nothing in the archive cache.
  FileCache cache(options());
  std::string error = vantle::testing::errorOf(
      [&] { provisionJavaHome("zulu:25.0.1", provisioning(cache, http.url(), "0.0.1")); });
  EXPECT_EQ(error, "java.lang.Exception: not found: " + http.url() + "/archives/missing.tar.gz");
  // A directory left behind here could be taken for an unpacked archive by a later run.
  EXPECT_FALSE(
      fs::exists(tmp_.file("arc") + "/http/127.0.0.1%3A" + port + "/archives/missing.tar.gz"));
}

TEST_F(JvmProvisionTest, LocalRepositoryWithTheFullFormat) {
  const std::string root = "file://" + repo_;
  publishIndex("0.0.2", {FixtureEntry::file(
                            "index.json",
                            "{\"linux\": {\"amd64\": {\"jdk@temurin\": {\"1.17.0.18\": \"zip+" +
                                root + "/archives/temurin-17.zip\"}}}}")});
  FileCache cache(options());
  // The full format turns "17" into "1.17", which selects the key 1.17.0.18.
  std::string home = provisionJavaHome("temurin:17", provisioning(cache, root, "0.0.2"));
  EXPECT_EQ(home, tmp_.file("arc") + "/file" + repo_ + "/archives/temurin-17.zip/jdk-17.0.18+8");
  EXPECT_TRUE(fs::exists(home + "/lib/modules"));
  EXPECT_FALSE(fs::exists(tmp_.file("v1")));  // local files are used in place
}

TEST_F(JvmProvisionTest, IndexModuleErrors) {
  const std::string root = "file://" + repo_;
  // The three cases share this cache, so each uses an index version of its own and cannot pick up
  // files cached for another.
  FileCache cache(options());
  // Version 9.9 is not published, and the error names the POM as the missing file, not the jar.
  EXPECT_EQ(vantle::testing::errorOf(
                [&] { provisionJavaHome("zulu:25", provisioning(cache, root, "9.9")); }),
            "coursier.error.ResolutionError$CantDownloadModule: Error downloading "
            "io.get-coursier.jvm.indices:index-linux-amd64:9.9\n  not found: " +
                repo_ + kModuleDir + "/9.9/index-linux-amd64-9.9.pom");

  // Here the module resolves and its jar is fetched; the failure comes only from reading the index
  // out of it.
  publishIndex("0.0.3", {FixtureEntry::file("README", "no index here")});
  EXPECT_EQ(vantle::testing::errorOf(
                [&] { provisionJavaHome("zulu:25", provisioning(cache, root, "0.0.3")); }),
            "java.lang.Exception: No index found in io.get-coursier.jvm.indices:index-linux-amd64");

  publishIndex("0.0.4",
               {FixtureEntry::file("coursier/jvm/indices/v1/linux-amd64.json", shortIndex(root))});
  // The index loads, so the lookup's own reason, "JVM corretto not found", appears at the end of a
  // message that names the full id.
  EXPECT_EQ(vantle::testing::errorOf(
                [&] { provisionJavaHome("corretto:21", provisioning(cache, root, "0.0.4")); }),
            "coursier.jvm.JvmCache$JvmNotFoundInIndex: JVM corretto:21 not found in index: JVM "
            "corretto not found");
}

}  // namespace
}  // namespace vantle::resolver
