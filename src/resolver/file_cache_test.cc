/*
 * Checks how URLs map to cache paths, how checksum files are parsed, and how the cache downloads
 * from an HTTP server on the loopback. Each fixture test gets its own temporary directory, in
 * which SetUp lays out a small repository. A test writes its server rules, calls start(), then
 * builds a FileCache; start() must come before url() and cached(), which read the running server.
 * The request log tells what went over the network, so a test can prove that a file was cached,
 * retried or shared between threads.
 */
#include "resolver/file_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "resolver/cache_paths.h"
#include "resolver/local_files.h"
#include "resolver/repo_server_fixture.h"
#include "testsupport/fake_clock.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::readLines;
using testing::RepoServer;
using testing::ServerOptions;
using testing::writeFixture;

TEST(CachePaths, Layout) {
  // Folds success and failure into one string, so that both kinds of result can be compared with
  // EXPECT_EQ.
  auto at = [](const std::string& url, std::optional<std::string> user = {}) {
    auto r = localFile(url, "/c/v1/", user);
    return r.ok() ? r.value() : "error " + r.failure().message;
  };
  EXPECT_EQ(
      at("https://repo1.maven.org/maven2/org/typelevel/cats-core_3/2.13.0/cats-core_3-2.13.0.jar"),
      "/c/v1/https/repo1.maven.org/maven2/org/typelevel/cats-core_3/2.13.0/cats-core_3-2.13.0.jar");
  // An escape already in the URL is escaped again (%2B becomes %252B), so "a%2Bb" and "a+b" cannot
  // share a file. A URL ending in a slash maps to a ".directory" file inside that directory.
  EXPECT_EQ(at("https://h:8443/a%2Bb/x y/"), "/c/v1/https/h%3A8443/a%252Bb/x%20y/.directory");
  EXPECT_EQ(at("https:///h/a"), "/c/v1/https/h/a");
  // The user is part of the host directory, which keeps files fetched with different accounts
  // apart.
  EXPECT_EQ(at("https://h/a", "user"), "/c/v1/https/user%40h/a");
  EXPECT_EQ(at("https://h/caf\xC3\xA9"), "/c/v1/https/h/caf%C3%A9");
  // A file URL names the file where it lies, outside the cache root, and its escapes are decoded
  // instead of added.
  EXPECT_EQ(at("file:/srv/repo/a.jar"), "/srv/repo/a.jar");
  EXPECT_EQ(at("file:///srv/re%20po/a.jar"), "/srv/re po/a.jar");
  // Dot elements are refused, not normalised: "..", if kept, would lead out of the directory the
  // URL stands for.
  EXPECT_EQ(at("https://h/a/../b"),
            "error https://h/a/../b contains at least one redundant path element");
  EXPECT_EQ(at("https://h/./b"),
            "error https://h/./b contains at least one redundant path element");
}

TEST(CachePaths, Location) {
  // An explicit location is taken as it is; the XDG and home directories get a suffix.
  EXPECT_EQ(cacheLocation({"/x/cache", "/xdg", "/home/u"}), "/x/cache");
  EXPECT_EQ(cacheLocation({std::nullopt, "/xdg", "/home/u"}), "/xdg/coursier/v1");
  // An empty XDG value counts as unset, so the home directory decides.
  EXPECT_EQ(cacheLocation({std::nullopt, "", "/home/u"}), "/home/u/.cache/coursier/v1");
  EXPECT_EQ(cacheLocation({std::nullopt, std::nullopt, "/home/u/"}), "/home/u/.cache/coursier/v1");
}

TEST(Checksums, ParseFileForms) {
  // The digest comes out in lower case whatever the file holds, and the file name after it is
  // dropped.
  EXPECT_EQ(parseChecksumFile("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709  file.jar\n"),
            "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(parseChecksumFile("file.jar: da39a3ee5e6b4b0d3255bfef95601890afd80709"),
            "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // A digest may also be stored as 20 raw bytes. The last one here, 0x09, is a tab: trimming white
  // space before testing for this form would leave 19 bytes.
  EXPECT_EQ(
      parseChecksumFile(std::string(
          "\xda\x39\xa3\xee\x5e\x6b\x4b\x0d\x32\x55\xbf\xef\x95\x60\x18\x90\xaf\xd8\x07\x09", 20)),
      "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(parseChecksumFile("<html>nope</html>"), std::nullopt);
}

// A repository served on the loopback, a cache, and the log of requests.
class FileCacheTest : public ::testing::Test {
 protected:
  // Four artifacts cover the checksum cases: "a" has a matching one, "b" and "big" have none,
  // "bad" has a wrong one. The server is not started here, so that a test can still change the
  // rules and options.
  void SetUp() override {
    repo = tmp.file("repo");
    writeFixture(repo + "/org/a/1.0/a-1.0.jar", "jar bytes of a");
    writeFixture(repo + "/org/a/1.0/a-1.0.jar.sha1", sha1Of("jar bytes of a"));
    writeFixture(repo + "/org/b/1.0/b-1.0.jar", "jar bytes of b, no checksum");
    writeFixture(repo + "/org/bad/1.0/bad-1.0.jar", "tampered");
    writeFixture(repo + "/org/bad/1.0/bad-1.0.jar.sha1",
                 "0123456789012345678901234567890123456789");
    writeFixture(repo + "/org/big/1.0/big-1.0.jar", std::string(100000, 'x'));
    // A whole number of seconds, because Last-Modified carries no fraction and the test compares
    // the time exactly.
    setModifiedMillis(repo + "/org/a/1.0/a-1.0.jar", 1700000000000);
    rules = tmp.file("rules.json");
    writeFixture(rules, "[]");
    log = tmp.file("requests.log");
  }

  // Goes through a file because sha1Hex takes a path; each call overwrites the same one.
  std::string sha1Of(const std::string& content) {
    const auto f = tmp.file("sum-input");
    writeFixture(f, content);
    return sha1Hex(f);
  }

  // Root, rules and log are set last and replace whatever `extra` holds for them; its other
  // fields, such as `auth`, pass through.
  void start(ServerOptions extra = {}) {
    extra.root = repo;
    extra.rulesFile = rules;
    extra.logFile = log;
    server = std::make_unique<RepoServer>(extra);
  }

  // One quick retry and a one-second time-out keep the failure tests short. The location lies in
  // the test's own directory, so each test begins with an empty cache.
  CacheOptions options() {
    CacheOptions o;
    o.location = tmp.file("cache");
    o.retries = 1;
    o.retryBackoffMillis = 1;
    o.timeoutMillis = 1000;
    return o;
  }

  std::string url(const std::string& path) { return server->url() + path; }
  std::string cached(const std::string& path) {
    return tmp.file("cache") + "/http/127.0.0.1%3A" + std::to_string(server->port()) + path;
  }

  // The loopback server is reached directly whatever proxy the machine sets.
  vantle::testing::ScopedEnv noProxy{"no_proxy", "*"};
  vantle::testing::ScopedEnv noProxyUpper{"NO_PROXY", "*"};
  vantle::testing::ScopedTempDir tmp;
  std::string repo, rules, log;
  // Declared last and so destroyed first: the server is gone before the directory it serves.
  std::unique_ptr<RepoServer> server;
};

TEST_F(FileCacheTest, DownloadsOnceIntoTheLayoutAndShowsIt) {
  start();
  std::string shown;
  auto logger = fallbackLogger([&](std::string_view t) { shown += t; });
  FileCache cache(options(), logger.get());
  auto r = cache.file({url("/org/a/1.0/a-1.0.jar")});
  ASSERT_TRUE(r.ok()) << r.error->message;
  const auto path = cached("/org/a/1.0/a-1.0.jar");
  EXPECT_EQ(*r.file, path);
  EXPECT_EQ(*readWholeFile(path), "jar bytes of a");
  EXPECT_EQ(modifiedMillis(path), 1700000000000);
  // The marker and the checksum file stay beside the artifact, while the partial file and the lock
  // must be gone.
  EXPECT_TRUE(fileExists(parentDirectory(path) + "/.a-1.0.jar.checked"));
  EXPECT_TRUE(fileExists(path + ".sha1"));
  EXPECT_FALSE(fileExists(parentDirectory(path) + "/.a-1.0.jar.part"));
  EXPECT_FALSE(fileExists(path + ".lock"));
  // The order matters: the artifact is fetched first, then the checksum it is compared with.
  EXPECT_EQ(shown, "Downloading " + url("/org/a/1.0/a-1.0.jar") + "\nDownloaded " +
                       url("/org/a/1.0/a-1.0.jar") + "\nDownloading " +
                       url("/org/a/1.0/a-1.0.jar.sha1") + "\nDownloaded " +
                       url("/org/a/1.0/a-1.0.jar.sha1") + "\n");
  const auto requests = readLines(log).size();
  shown.clear();
  auto again = cache.file({url("/org/a/1.0/a-1.0.jar")});
  EXPECT_EQ(again.file, path);
  EXPECT_EQ(readLines(log).size(), requests) << "a cached file is not asked for again";
  EXPECT_EQ(shown, "");
}

TEST_F(FileCacheTest, FailuresLeaveNoFile) {
  // "b" fails on every request, "big" breaks off after 1000 bytes, and "a" hangs for longer than
  // the time-out in options().
  writeFixture(rules, R"([{"path": "/org/b/1.0/b-1.0.jar", "status": 500},
                          {"path": "/org/big/1.0/big-1.0.jar", "truncate": 1000},
                          {"path": "/org/a/1.0/a-1.0.jar", "hang": 4}])");
  start();
  FileCache cache(options());
  const std::string ioPrefix = "download error: Caught java.io.IOException (";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/org/none/1.0/none-1.0.jar", "not found: " + url("/org/none/1.0/none-1.0.jar")},
      {"/org/b/1.0/b-1.0.jar", ioPrefix + "Server returned HTTP response code: 500 for URL: " +
                                   url("/org/b/1.0/b-1.0.jar") + ") while downloading " +
                                   url("/org/b/1.0/b-1.0.jar")},
      {"/org/bad/1.0/bad-1.0.jar",
       "wrong checksum: " + cached("/org/bad/1.0/bad-1.0.jar") +
           " (expected SHA-1 0123456789012345678901234567890123456789 in " +
           cached("/org/bad/1.0/bad-1.0.jar.sha1") + ", got " + sha1Of("tampered") + ")"},
  };
  // This holds even for "bad", whose bytes arrive in full before the checksum rejects them.
  for (const auto& c : cases) {
    auto r = cache.file({url(c.path)});
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error->message, c.message);
    EXPECT_FALSE(fileExists(cached(c.path))) << c.path;
    EXPECT_FALSE(fileExists(cached(c.path) + ".lock")) << c.path;
  }
  // truncated and hanging transfers: transport errors naming the URL
  for (const std::string p : {"/org/big/1.0/big-1.0.jar", "/org/a/1.0/a-1.0.jar"}) {
    auto r = cache.file({url(p)});
    ASSERT_FALSE(r.ok()) << p;
    // The rest of the message is libcurl's own wording, so only the kind and the URL are compared.
    EXPECT_EQ(r.error->kind, ArtifactError::Kind::DownloadError) << r.error->message;
    EXPECT_NE(r.error->message.find("while downloading " + url(p)), std::string::npos)
        << r.error->message;
    EXPECT_FALSE(fileExists(cached(p))) << p;
  }
  // A server error is asked again (one retry here), a time-out is not.
  auto count = [&](const std::string& path) {
    // Whole lines are compared, so a request for the ".sha1" beside a file is not counted.
    const auto lines = readLines(log);
    return std::count(lines.begin(), lines.end(), "GET " + path);
  };
  EXPECT_EQ(count("/org/b/1.0/b-1.0.jar"), 2);
  EXPECT_EQ(count("/org/a/1.0/a-1.0.jar"), 1);
}

TEST_F(FileCacheTest, RetriesAServerErrorAndResumesAPartialFile) {
  writeFixture(rules, R"([{"path": "/org/b/1.0/b-1.0.jar", "status": 503, "times": 1}])");
  start();
  FileCache cache(options());
  auto r = cache.file({url("/org/b/1.0/b-1.0.jar")});
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(*readWholeFile(*r.file), "jar bytes of b, no checksum");

  const auto big = cached("/org/big/1.0/big-1.0.jar");
  // Plants what an interrupted download leaves: 40000 of the 100000 bytes, under the hidden
  // partial name.
  writeFixture(parentDirectory(big) + "/.big-1.0.jar.part", std::string(40000, 'x'));
  auto resumed = cache.file({url("/org/big/1.0/big-1.0.jar"), false, false});
  ASSERT_TRUE(resumed.ok()) << resumed.error->message;
  // Writing the whole body after the planted bytes would give 140000, so the size shows that the
  // two parts were joined properly.
  EXPECT_EQ(fileSize(big), 100000);
}

TEST_F(FileCacheTest, OneFileAskedForByManyThreadsIsDownloadedOnce) {
  start();
  FileCache cache(options());
  // With both flags false no checksum file is asked for, so the log can be expected to hold
  // exactly one line.
  const std::vector<Artifact> same(8, Artifact(url("/org/big/1.0/big-1.0.jar"), false, false));
  for (const auto& r : cache.files(same)) {
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_EQ(fileSize(*r.file), 100000);
  }
  EXPECT_EQ(readLines(log), (std::vector<std::string>{"GET /org/big/1.0/big-1.0.jar"}));
}

TEST_F(FileCacheTest, WaitsForTheLockAnotherProcessHoldsOnTheFile) {
  start();
  FileCache cache(options());
  const std::string target = cached("/org/b/1.0/b-1.0.jar");
  // Nothing has been downloaded yet, so the directory for the lock file has to be made first.
  makeDirectories(parentDirectory(target));
  auto holder = std::make_unique<testing::ForeignLock>(target + ".lock");
  std::atomic<bool> done{false};
  std::thread download([&] {
    EXPECT_TRUE(cache.file({url("/org/b/1.0/b-1.0.jar"), false, false}).ok());
    done = true;
  });
  // Long enough for a small loopback download to finish if it ignored the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the download waits while another process holds the lock";
  EXPECT_FALSE(fileExists(target));
  // Must come before join(), since the thread cannot finish while the lock is held.
  holder.reset();
  download.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(*readWholeFile(target), "jar bytes of b, no checksum");
}

TEST_F(FileCacheTest, FollowsRedirectionsAndWaitsAsRetryAfterAsks) {
  writeFixture(
      rules,
      R"([{"path": "/moved/b.jar", "status": 302, "headers": {"Location": "/org/b/1.0/b-1.0.jar"}},
                          {"path": "/org/a/1.0/a-1.0.jar", "status": 429, "times": 1, "headers": {"Retry-After": "2"}},
                          {"path": "/org/big/1.0/big-1.0.jar", "status": 503, "times": 2}])");
  start();
  vantle::testsupport::FakeClock clock;
  auto o = options();
  o.retries = 3;
  o.retryBackoffMillis = 10;
  // The fake clock records the waits, so that they can be compared exactly.
  FileCache cache(o, nullptr, nullptr, &clock);
  auto moved = cache.file({url("/moved/b.jar"), false, false});
  ASSERT_TRUE(moved.ok()) << moved.error->message;
  EXPECT_EQ(*readWholeFile(*moved.file), "jar bytes of b, no checksum");
  ASSERT_TRUE(cache.file({url("/org/a/1.0/a-1.0.jar")}).ok());
  ASSERT_TRUE(cache.file({url("/org/big/1.0/big-1.0.jar"), false, false}).ok());
  // Retry-After in seconds (capped at 5 s), else 10 ms doubling.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::int64_t>{2000, 10, 20}));
}

TEST_F(FileCacheTest, LocalPassAndFileUrls) {
  start();
  FileCache cache(options());
  // A local pass reports a miss as "not found" without sending a request, as the empty log shows.
  auto miss = cache.file({url("/org/a/1.0/a-1.0.jar")}, CachePass::Local);
  ASSERT_FALSE(miss.ok());
  EXPECT_EQ(miss.error->message, "not found: " + url("/org/a/1.0/a-1.0.jar"));
  EXPECT_TRUE(readLines(log).empty());
  auto inPlace = cache.file({"file:" + repo + "/org/a/1.0/a-1.0.jar"});
  EXPECT_EQ(inPlace.file, repo + "/org/a/1.0/a-1.0.jar");
  auto missing = cache.file({"file:" + repo + "/org/zz.jar"});
  EXPECT_EQ(missing.error->message, "not found: " + repo + "/org/zz.jar");
}

TEST_F(FileCacheTest, ChangingFilesAreFetchedAgainAfterTheTtl) {
  start();
  auto o = options();
  // With a lifetime of zero the cached copy is out of date at once, so the second call must ask
  // the server.
  o.ttlMillis = 0;
  FileCache cache(o);
  const Artifact changing{url("/org/b/1.0/b-1.0.jar"), true, false};
  ASSERT_TRUE(cache.file(changing).ok());
  writeFixture(repo + "/org/b/1.0/b-1.0.jar", "new content");
  auto r = cache.file(changing);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*readWholeFile(*r.file), "new content");
}

TEST_F(FileCacheTest, SendsCredentialsAndKeepsTheUserInThePath) {
  ServerOptions o;
  o.auth = "alice:s3cret";
  start(o);
  FileCache cache(options());
  auto denied = cache.file({url("/org/b/1.0/b-1.0.jar"), false, false});
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error->message, "unauthorized: " + url("/org/b/1.0/b-1.0.jar"));
  Authentication auth{"alice", "s3cret", false};
  auto r = cache.file({url("/org/b/1.0/b-1.0.jar"), false, false, auth});
  ASSERT_TRUE(r.ok()) << r.error->message;
  // The user name becomes part of the path, the password does not.
  EXPECT_EQ(*r.file, tmp.file("cache") + "/http/alice%40127.0.0.1%3A" +
                         std::to_string(server->port()) + "/org/b/1.0/b-1.0.jar");
}

TEST_F(FileCacheTest, GoesThroughAConfiguredProxy) {
  ServerOptions so;
  so.proxyAuth = "pu:pp";
  start(so);
  auto o = options();
  // The test server plays the proxy. The empty noProxy matters: it overrides the "*" that the
  // fixture puts in the environment, which would bypass the proxy.
  o.proxy.http = ProxyConfig{server->url(), "pu", "pp", ""};
  FileCache cache(o);
  // Names under ".invalid" do not resolve, so the file can only have come through the proxy.
  auto r = cache.file({"http://repo.invalid/org/b/1.0/b-1.0.jar", false, false});
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(readLines(log),
            (std::vector<std::string>{"GET /org/b/1.0/b-1.0.jar proxy proxyauth=pu:pp"}));
}

}  // namespace
}  // namespace vantle::resolver
