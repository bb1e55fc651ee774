// Resolution of a graph of about 100 modules served on the loopback with
// 20 ms of latency per response: from an empty cache with parallel downloads
// and with one download at a time, and from a filled cache (no request).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fsproc/files.h"
#include "resolver/file_cache.h"
#include "resolver/local_files.h"
#include "resolver/repo_server_fixture.h"
#include "resolver/resolution.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

// With the root this makes 1 + 10 + 10 * 9 = 101 modules, each with one pom and one jar.
constexpr int kMids = 10;
constexpr int kLeavesPerMid = 9;

// The dependencies arrive as finished XML from dep(); a leaf passes an empty string and gets an
// empty dependencies element.
std::string pom(const std::string& name, const std::string& deps) {
  return "<project><groupId>bench.graph</groupId><artifactId>" + name +
         "</artifactId><version>1.0</version><packaging>jar</packaging><dependencies>" + deps +
         "</dependencies></project>";
}

std::string dep(const std::string& name) {
  return "<dependency><groupId>bench.graph</groupId><artifactId>" + name +
         "</artifactId><version>1.0</version></dependency>";
}

void publish(const std::string& repo, const std::string& name, const std::string& deps) {
  // The Maven layout turns the dots of the group into directories: leaf-0-0 gets
  // REPO/bench/graph/leaf-0-0/1.0/leaf-0-0-1.0.pom.
  const std::string base = repo + "/bench/graph/" + name + "/1.0/" + name + "-1.0";
  testing::writeFixture(base + ".pom", pom(name, deps));
  // The name at the end makes the content, and so the checksum, of each jar different.
  testing::writeFixture(base + ".jar", std::string(20000, 'j') + name);
  for (const char* ext : {".pom", ".jar"})
    testing::writeFixture(base + ext + ".sha1", sha1Hex(base + ext));
}

// The repository, its server and a cache directory, made once.
struct Fixture {
  // Declared before the server so that it is destroyed after it: the served files outlast the
  // server.
  vantle::testing::ScopedTempDir dir;
  std::unique_ptr<testing::RepoServer> server;
  Fixture() {
    const std::string repo = dir.file("repo");
    std::string rootDeps;
    // Each leaf is published under one mid only, so the graph is a tree and no module is reached
    // twice.
    for (int m = 0; m < kMids; ++m) {
      std::string midDeps;
      for (int l = 0; l < kLeavesPerMid; ++l) {
        const std::string leaf = "leaf-" + std::to_string(m) + "-" + std::to_string(l);
        publish(repo, leaf, "");
        midDeps += dep(leaf);
      }
      const std::string mid = "mid-" + std::to_string(m);
      publish(repo, mid, midDeps);
      rootDeps += dep(mid);
    }
    publish(repo, "root", rootDeps);
    testing::ServerOptions o;
    o.root = repo;
    o.latencyMillis = 20;
    server = std::make_unique<testing::RepoServer>(o);
  }
  std::string cache() const { return dir.file("cache"); }
};

// The first call publishes the repository and starts the server. All benchmarks share the one
// cache directory, so its content carries over from one to the next.
Fixture& fixture() {
  static Fixture f;
  return f;
}

std::size_t resolveOnce(int parallel) {
  CacheOptions o;
  o.location = fixture().cache();
  o.parallelDownloads = parallel;
  // A new cache object per call, so whatever a warm run reuses comes through the directory on
  // disk.
  FileCache cache(o);
  return fetchClassPath(cache, {MavenRepository{fixture().server->url(), std::nullopt}},
                        {{"bench.graph", "root"}, "1.0"})
      .size();
}

void clearCache() {
  // The check covers the first cold iteration, when no resolution has filled the directory yet.
  if (fileExists(fixture().cache())) fylo::remove.all(fylo::Path(fixture().cache()));
}

void coldResolution(benchmark::State& state, int parallel) {
  for (auto _ : state) {
    // Deleting the old cache is kept out of the measurement, and so is making the fixture when
    // this is its first use.
    state.PauseTiming();
    clearCache();
    state.ResumeTiming();
    const auto files = resolveOnce(parallel);
    // The expected class path is 1 + 10 * (1 + 9) = 101 files; any other count marks the benchmark
    // as failed rather than reporting a time for incomplete work.
    if (files != 1 + kMids * (1 + kLeavesPerMid)) state.SkipWithError("wrong class path");
  }
}

void BM_ColdParallel(benchmark::State& state) { coldResolution(state, 6); }
void BM_ColdSequential(benchmark::State& state) { coldResolution(state, 1); }

void BM_WarmCache(benchmark::State& state) {
  resolveOnce(6);  // fills the cache when an earlier benchmark did not
  for (auto _ : state) benchmark::DoNotOptimize(resolveOnce(6));
}

// Real time is needed because waiting for the server's 20 ms uses almost no CPU time. One at a
// time, the 101 jars alone wait about 2 seconds.
BENCHMARK(BM_ColdParallel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ColdSequential)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WarmCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantle::resolver
