// The warm run, as users feel it on every command: whole processes, timed
// alternately in one run against daemons that are already running.
//   a  vantle with a few task words, its test daemon running, memos valid;
//   b  the floor: floor_client_posix.c, which reads the same daemon's port,
//      sends a handshake of the launcher's size and the run command, and
//      reads the answer;
//   c  nailgun's ng running a no-op class against its server;
//   d  the protocol floor: the same client making, besides, the file and
//      system calls that the launcher's protocol asks of a warm run (the
//      launcher lock, the configuration probes, the memo, the daemon's files,
//      the listener check, the log), with no machinery of its own.
// Counters: the median wall time of each (ms), the ratios a/b, c/a and d/b,
// the peak resident size of each (KiB), and, with valgrind installed, the
// instructions of one run of a and of b under callgrind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "warm_run.h"

namespace vantle::bench {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kWords = {"exit=0", "compile", "test"};

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The workspace with its running test daemon and the nailgun server, made on
// first use and stopped at exit.
struct Setup {
  std::string root = makeTempDir();
  std::string ws = root + "/ws";
  std::string daemonDir = ws + "/out/vantle-daemon";
  std::string ngPort;
  bool haveNailgun = isExecutable(NG_EXE) && fs::exists(NAILGUN_JAR);
  std::string error;

  std::vector<std::string> a() const {
    std::vector<std::string> argv{VANTLE_EXE};
    argv.insert(argv.end(), kWords.begin(), kWords.end());
    return argv;
  }
  std::vector<std::string> b() const {
    std::vector<std::string> argv{FLOOR_EXE, daemonDir};
    argv.insert(argv.end(), kWords.begin(), kWords.end());
    return argv;
  }
  std::vector<std::string> c() const { return {NG_EXE, "--nailgun-port", ngPort, "NoOp"}; }
  std::vector<std::string> d() const {
    std::vector<std::string> argv{FLOOR_EXE, "--protocol", daemonDir};
    argv.insert(argv.end(), kWords.begin(), kWords.end());
    return argv;
  }

  Setup() {
    writeText(ws + "/.vantle-jvm-version", "system\n");
    fs::create_directories(daemonDir + "/cache");
    fs::permissions(daemonDir, fs::perms::owner_all);
    writeText(daemonDir + "/cache/vantle-daemon-classpath",
              std::string("[\"") + VANTLE_VERSION + " |\",[\"" + DAEMON_JAR + "\"]]");
    if (runProcess(a(), ws).status != 0) error = "vantle cannot start the test daemon";
    if (haveNailgun) {
      ngPort = std::to_string(freeLoopbackPort());
      startProcess({JAVA_EXE, "-cp", std::string(NAILGUN_JAR) + ":" + NOOP_CLASSES,
                    "com.martiansoftware.nailgun.NGServer", "127.0.0.1:" + ngPort},
                   root, root + "/nailgun.log");
      bool up = false;
      for (int i = 0; i < 200 && !up; ++i) {
        up = runProcess(c(), root).status == 0;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!up) error = "the nailgun server did not start";
    }
  }
  ~Setup() {
    fs::remove(daemonDir + "/processId");
    if (haveNailgun && !ngPort.empty()) {
      runProcess({NG_EXE, "--nailgun-port", ngPort, "ng-stop"}, root);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The peak resident size of one run in KiB, measured by the small peak_rss
// program: a child spawned from this process directly would be charged this
// process's own resident size.
double peakRssKb(const std::vector<std::string>& argv, const std::string& cwd) {
  const std::string out = setup().root + "/peak-rss";
  std::vector<std::string> cmd{PEAK_RSS_EXE, out};
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  if (runProcess(cmd, cwd).status != 0) return -1;
  return std::stod(readText(out));
}

// Instructions of one run under callgrind, or 0 without valgrind.
double instructions(const std::vector<std::string>& argv, const std::string& cwd) {
  if (!isExecutable(VALGRIND_EXE)) return 0;
  const std::string log = setup().root + "/callgrind.log";
  std::vector<std::string> cmd{VALGRIND_EXE, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                               "--log-file=" + log};
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  if (runProcess(cmd, cwd).status != 0) return -1;
  std::smatch m;
  const std::string text = readText(log);
  return std::regex_search(text, m, std::regex("Collected : ([0-9]+)")) ? std::stod(m[1]) : -1;
}

void BM_WarmRun(benchmark::State& state) {
  Setup& s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  struct Kind {
    std::vector<std::string> argv;
    std::string cwd;
    std::vector<double> ms;
    double rss = 0;
  };
  std::vector<Kind> kinds{{s.a(), s.ws, {}, 0}, {s.b(), s.ws, {}, 0}, {s.d(), s.ws, {}, 0}};
  if (s.haveNailgun) kinds.push_back({s.c(), s.root, {}, 0});
  // Warm the daemons' code paths before measuring.
  for (int i = 0; i < 20; ++i) {
    for (Kind& k : kinds) runProcess(k.argv, k.cwd);
  }
  std::size_t round = 0;
  for (auto _ : state) {
    double aNanos = 0;
    // Each round starts with another kind, so no kind always follows another.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      Kind& k = kinds[(round + i) % kinds.size()];
      const ProcessRun run = runProcess(k.argv, k.cwd);
      if (run.status != 0) {
        state.SkipWithError(("a run failed: " + k.argv[0]).c_str());
        return;
      }
      k.ms.push_back(run.nanos / 1e6);
      if (&k == &kinds[0]) aNanos = static_cast<double>(run.nanos);
    }
    state.SetIterationTime(aNanos / 1e9);
    ++round;
  }
  // Peak resident sizes, each the largest of a few runs through peak_rss.
  for (int i = 0; i < 5; ++i) {
    for (Kind& k : kinds) k.rss = std::max(k.rss, peakRssKb(k.argv, k.cwd));
  }
  const double a = median(kinds[0].ms), b = median(kinds[1].ms);
  state.counters["a_ms"] = a;
  state.counters["b_ms"] = b;
  state.counters["a_over_b"] = a / b;
  state.counters["a_rss_kb"] = kinds[0].rss;
  state.counters["b_rss_kb"] = kinds[1].rss;
  const double d = median(kinds[2].ms);
  state.counters["d_ms"] = d;
  state.counters["d_over_b"] = d / b;
  if (s.haveNailgun) {
    const double c = median(kinds[3].ms);
    state.counters["c_ms"] = c;
    state.counters["c_over_a"] = c / a;
    state.counters["c_rss_kb"] = kinds[3].rss;
  }
  state.counters["a_instructions"] = instructions(s.a(), s.ws);
  state.counters["b_instructions"] = instructions(s.b(), s.ws);
}
BENCHMARK(BM_WarmRun)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantle::bench
