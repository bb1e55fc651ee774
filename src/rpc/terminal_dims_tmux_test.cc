// The size query in real terminals: each case runs this test binary in the
// one pane of a detached tmux server of its own (own socket in its own
// temporary directory, so cases run in parallel), waits a bounded time for
// the answer the child writes into a file, and ends the server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "fsproc/proc.h"
#include "rpc/terminal_dims.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedTempDir;

std::string show(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "null"; }

// Child role: ARGS = answer file, then "native" for the real query or
// "no-native" for the real query without the native size. The answer is
// written to a temporary name first, so the parent never reads half of it.
int reportTerminalDims(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  detail::TerminalQuery query = detail::TerminalQuery::process();
  if (mode == "no-native") {
    query.nativeSize = [] { return std::optional<std::pair<std::int32_t, std::int32_t>>(); };
  }
  const TerminalDims dims = detail::getTerminalDims(query);
  const std::string out = argv[0];
  testing::writeFile(out + ".tmp", show(dims.width) + "x" + show(dims.height));
  std::filesystem::rename(out + ".tmp", out);
  return 0;
}
const bool kRole = testing::registerChildRole("report-terminal-dims", &reportTerminalDims);

std::string quoted(const std::string& word) { return "'" + word + "'"; }

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRole);
    try {
      fylo::CallOptions o;
      o.stdin = fylo::Pipe{};
      o.stderr = fylo::Pipe{};
      o.check = false;
      if (fylo::proc("tmux", "-V").call(o).exitCode() == 0) return;
    } catch (const base::IOException&) {
    }
    GTEST_SKIP() << "tmux is not installed (scripts/setup test installs it)";
  }

  void TearDown() override {
    if (started_) tmux({"kill-server"});
  }

  // Runs a tmux command against this test's server.
  fylo::CommandResult tmux(std::vector<std::string> args, fylo::EnvChanges env = {}) {
    std::vector<std::string> command = {"tmux", "-S", tmp_.file("socket"), "-f",
                                        tmp_.file("tmux.conf")};
    command.insert(command.end(), args.begin(), args.end());
    fylo::CallOptions o;
    env["TMUX"] = std::nullopt;  // never talk to a server the tests run in
    o.env = env;
    o.stdin = fylo::Pipe{};
    o.stderr = fylo::Pipe{};
    o.check = false;
    return fylo::proc(command).call(o);
  }

  // Answers the size query in a cols x rows pane, with `path` as PATH.
  std::string dimsInPane(int cols, int rows, const std::string& mode, const std::string& path) {
    testing::writeFile(tmp_.file("tmux.conf"),
                       "set-option -g status off\nset-option -g default-terminal screen\n");
    const std::string answer = tmp_.file("answer");
    const std::string command =
        "exec " + quoted(testing::selfExecutable()) + " --child " + quoted(answer) + " " + mode;
    const fylo::CommandResult started =
        tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command},
             {{"VANTLE_TEST_CHILD_ROLE", "report-terminal-dims"},
              {"PATH", path},
              {"XDG_CACHE_HOME", tmp_.file("cache")}});
    started_ = true;
    EXPECT_EQ(started.exitCode(), 0) << started.err().text();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(answer)) {
      if (std::chrono::steady_clock::now() > deadline) return "no answer within 20 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return testing::readFile(answer);
  }

  // A directory holding a `tput` that records that it ran.
  std::string recordingTput() {
    const std::string bin = tmp_.file("bin");
    std::filesystem::create_directories(bin);
    testing::writeFile(bin + "/tput",
                       "#!/bin/sh\necho \"$1\" >> '" + tmp_.file("tput-ran") + "'\necho 7\n");
    ::chmod((bin + "/tput").c_str(), 0755);
    return bin;
  }

  ScopedTempDir tmp_;
  bool started_ = false;
};

TEST_F(TmuxTest, NativeSizeOfThePane) {
  EXPECT_EQ(dimsInPane(120, 40, "native", recordingTput()), "120x40");
  EXPECT_FALSE(std::filesystem::exists(tmp_.file("tput-ran")));
  // The library was extracted into the cache below XDG_CACHE_HOME.
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.file("cache/vantle/jline/3.29.0")));
}

TEST_F(TmuxTest, TputWithoutNativeSize) {
  // The system's own tput measures the pane.
  if (!std::filesystem::exists("/usr/bin/tput")) GTEST_SKIP() << "no /usr/bin/tput";
  EXPECT_EQ(dimsInPane(120, 40, "no-native", "/usr/bin:/bin"), "120x40");
}

TEST_F(TmuxTest, TheDefaultWithoutNativeSizeOrTput) {
  std::filesystem::create_directories(tmp_.file("empty"));
  EXPECT_EQ(dimsInPane(120, 40, "no-native", tmp_.file("empty")), "78x24");
}

}  // namespace
}  // namespace vantle::launcher
