/*
 * Runs the launcher against a real Java daemon and checks the exit code, the relayed output and
 * the log lines. `launcher` builds the settings: its words tell the daemon what to do ("out=a",
 * "exit=3"), and its factory spawns the JVM when launch-or-connect asks for one. The cases share a
 * daemon directory, so a later one can meet a daemon started by an earlier one; the case of a
 * dying daemon uses its own. Streams, record directory and log are new for each case, and without
 * the jar the cases are skipped.
 */
#include "daemonclient/vantle_server_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "daemonapi/vantle_exception.h"
#include "daemonclient/file_ops.h"
#include "daemonclient/test_children.h"
#include "fsproc/file_read.h"
#include "fsproc/proc.h"
#include "launcher/config/console.h"
#include "serial/typed/api.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using vantle::testing::ScopedTempDir;

// A sink whose every write fails with `err`.
class FailingStream final : public strevo::OutputStream {
 public:
  explicit FailingStream(int err) : err_(err) {}
  using strevo::OutputStream::write;
  // The `using` above keeps the base class's other `write` overloads visible, which this override
  // would hide. Flush and close succeed, so a failure seen by the relay comes from a write.
  void write(const std::uint8_t*, std::size_t) override {
    fylo::throwIoError("write failed", err_);
  }
  void flush() override {}
  void close() override {}

 private:
  int err_;
};

// The test daemon on the machine's JVM, one daemon directory shared by the
// cases, its output captured through replacement streams.
class DaemonRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new ScopedTempDir(); }
  // The order matters: processId is deleted first to make the daemons end, each is then given up
  // to 10 seconds, and the directory they work in goes last. If no daemon ran, the unlink fails
  // without effect and the list is empty.
  static void TearDownTestSuite() {
    ::unlink((shared_->path() + "/vantle-daemon/processId").c_str());
    for (fylo::SubProcess& daemon : daemons()) daemon.waitFor(10000);
    daemons().clear();
    delete shared_;
  }
  void SetUp() override {
    if (client::testing::testDaemonJar().empty()) GTEST_SKIP() << "no test daemon jar";
  }

  // Static because the fixture object is made anew for each case, while a daemon outlives the case
  // that started it and is waited for in the tear-down.
  static std::vector<fylo::SubProcess>& daemons() {
    static std::vector<fylo::SubProcess> list;
    return list;
  }
  static fylo::Path sharedDir() { return fylo::Path(shared_->path() + "/vantle-daemon"); }

  // `daemonEnv` goes into the environment of the spawned process, whereas `l.env` travels in the
  // handshake. A daemon that is already running therefore sees the second but not the first.
  VantleServerLauncher launcher(std::vector<std::string> words,
                                std::map<std::string, std::string> daemonEnv = {}) {
    VantleServerLauncher l;
    // The pointers are copied now, so a case that replaces `out_` or `err_` must do so before it
    // calls this method.
    l.streamsOpt = DaemonRpc::Streams{nullptr, out_, err_};
    l.env = {{"VANTLE_TEST_DAEMON_RECORD", record_.path()}};
    l.args = std::move(words);
    l.jvmOpts = {"-Dx=1"};
    l.vantleRepositories = {"central"};
    // Captures `daemonEnv` by value, since the factory is called from `run`, after this method has
    // returned.
    l.initServerFactory = [daemonEnv](const fylo::Path& dir, client::lock::Locks&) {
      // The working directory has to exist before the spawn; `run` has made only its parent.
      client::makeOwnerOnlyDir(dir / fylo::PathChunk("sandbox"));
      fylo::SpawnOptions options;
      options.cwd = dir / fylo::PathChunk("sandbox");
      fylo::EnvChanges env;
      for (const auto& [k, v] : daemonEnv) env[k] = v;
      options.env = env;
      options.stdin = fylo::PathRedirect{fylo::Path("/dev/null")};
      options.stdout = fylo::PathRedirect{dir / fylo::PathChunk("stdout")};
      options.stderr = fylo::PathRedirect{dir / fylo::PathChunk("stderr")};
      options.destroyOnExit = false;
      daemons().push_back(fylo::proc("java", "-cp", client::testing::testDaemonJar(),
                                     "vantle.daemon.VantleDaemonMain", dir.toString(), "regular",
                                     "false")
                              .spawn(options));
      return client::LaunchedServer(client::LaunchedServer::OsProcess{*daemons().back().handle()});
    };
    return l;
  }
  base::LogSink logSink() {
    // Stores a copy of each line, as the view need not outlive the call. The sink refers to the
    // fixture and must not be used after it.
    return [this](std::string_view line) { log_.emplace_back(line); };
  }
  bool logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  static ScopedTempDir* shared_;
  std::shared_ptr<strevo::StringOutputStream> out_ = std::make_shared<strevo::StringOutputStream>();
  std::shared_ptr<strevo::StringOutputStream> err_ = std::make_shared<strevo::StringOutputStream>();
  ScopedTempDir record_;
  std::vector<std::string> log_;
};

ScopedTempDir* DaemonRun::shared_ = nullptr;

TEST_F(DaemonRun, ReturnsTheDaemonsExitCodeAndClosesEverything) {
  const std::int32_t code = launcher({"out=a", "flush-out", "err=b", "flush-err", "exit=3"})
                                .run(sharedDir(), std::nullopt, logSink());
  EXPECT_EQ(code, 3);
  EXPECT_EQ(out_->str(), "a");
  EXPECT_EQ(err_->str(), "b");
  ASSERT_FALSE(log_.empty());
  // The text after "@" is left open; only the start of the line is compared.
  EXPECT_EQ(log_.front().rfind("launchOrConnectToServer: vantle.client.lock.Locks@", 0), 0u);
  EXPECT_EQ(log_.back(), "runWithConnection exit code: 3");
  // The last but one line is the connection's, so nothing is logged between it and the exit code,
  // nor by the closing afterwards.
  EXPECT_EQ(log_[log_.size() - 2].rfind("runWithConnection (RPC): Launched(", 0), 0u);
  // The launcher lock is free again.
  client::lock::Locks locks = client::lock::Locks::forDirectory(sharedDir().toString(), false);
  // `false` asks for PID locks, the kind the launcher uses by default; a pair of the other kind
  // would not test the lock that `run` held.
  EXPECT_TRUE(locks.launcherLock().probe());
}

TEST_F(DaemonRun, TheHandshakeCarriesTheRunsValues) {
  ASSERT_EQ(launcher({"pid", "--flag"}).run(sharedDir(), std::nullopt, logSink()), 0);
  // The daemon records each line it received; the first is the handshake.
  const std::string received =
      fylo::proc("sh", "-c", "cat " + record_.path() + "/run-*.in").call().out().text();
  // `record_` belongs to this case alone, so the files read above come from this run.
  const std::string handshake = received.substr(0, received.find('\n'));
  const DaemonRpc::Initialize got = quarlo::read(handshake, DaemonRpc::Initialize::rw().reader);
  EXPECT_EQ(got.clientPid, ::getpid());
  EXPECT_EQ(got.clientVantleVersion, constants::BuildInfo::vantleVersion);
  // `run` got no Java home, which `javaVersionOf` turns into "".
  EXPECT_EQ(got.clientJavaVersion, "");
  EXPECT_EQ(got.clientJvmOpts, std::vector<std::string>{"-Dx=1"});
  EXPECT_EQ(got.args, (std::vector<std::string>{"pid", "--flag"}));
  // An exact match: the handshake carries the map it was given, with nothing added from this
  // process's environment.
  EXPECT_EQ(got.env,
            (std::map<std::string, std::string>{{"VANTLE_TEST_DAEMON_RECORD", record_.path()}}));
  EXPECT_EQ(got.vantleRepositories, std::vector<std::string>{"central"});
  EXPECT_EQ(got.interactive, constants::hasConsole());
  // The fingerprint has the same Java text: none.
  EXPECT_NE(fylo::read(sharedDir() / fylo::PathChunk("daemonLaunchFingerprint.json"))
                .find("\"javaVersion\": \"\""),
            std::string::npos);
}

TEST_F(DaemonRun, OutputThatCannotBeWrittenIsReportedOnceAndFailsTheRun) {
  VantleServerLauncher full = launcher({"out=x", "out=y", "exit=0"});
  full.streamsOpt->out = std::make_shared<FailingStream>(ENOSPC);
  // The daemon's own code is 0; the failed write turns it into 1.
  EXPECT_EQ(full.run(sharedDir(), std::nullopt, logSink()), 1);
  // Comparing the whole text shows that two failing writes, "x" and "y", give one report.
  EXPECT_EQ(err_->str(),
            "Could not write the build's standard output: java.io.IOException: write failed: No "
            "space left on device\n");
  // The log has 1 and not the daemon's 0, because `runRpc` changes the code before `run` logs it.
  EXPECT_TRUE(logged("runWithConnection exit code: 1"));

  // A reader that went away only stops the relay.
  err_ = std::make_shared<strevo::StringOutputStream>();
  // Built after `err_` was replaced, so that it writes to the new stream.
  VantleServerLauncher piped = launcher({"out=x", "err=e", "exit=0"});
  piped.streamsOpt->out = std::make_shared<FailingStream>(EPIPE);
  EXPECT_EQ(piped.run(sharedDir(), std::nullopt, logSink()), 0);
  // Nothing but the daemon's "e" is there: EPIPE is not reported, and the other relay goes on.
  EXPECT_EQ(err_->str(), "e");
  // A failing run keeps its own code.
  VantleServerLauncher failing = launcher({"out=x", "exit=4"});
  failing.streamsOpt->out = std::make_shared<FailingStream>(EIO);
  // Only a 0 is turned into 1, so 4 survives the EIO.
  EXPECT_EQ(failing.run(sharedDir(), std::nullopt, logSink()), 4);
}

TEST_F(DaemonRun, ForcedFailureClosesFirstAndPassesOut) {
  // The daemon would sleep for 5000 ms while the failure comes after 50 ms, so a run that waited
  // for the answer would break the 3 second limit below. Finding or starting the daemon counts
  // towards that limit too.
  VantleServerLauncher forced = launcher({"sleep=5000"});
  forced.forceFailureForTestingMillisDelay = 50;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(vantle::testing::errorOf([&] { forced.run(sharedDir(), std::nullopt, logSink()); }),
            "java.lang.Exception: Force failure for testing: " + sharedDir().toString());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(logged("Force failure for testing in 50ms: " + sharedDir().toString()));
  // `run` logs the exit code only after `runRpc` has returned, and here it threw.
  EXPECT_FALSE(std::any_of(log_.begin(), log_.end(), [](const std::string& line) {
    return line.rfind("runWithConnection exit code", 0) == 0;
  }));
  client::lock::Locks locks = client::lock::Locks::forDirectory(sharedDir().toString(), false);
  EXPECT_TRUE(locks.launcherLock().probe());
}

TEST_F(DaemonRun, ADaemonThatDiesDuringStartupFailsTheRun) {
  // In the shared directory the run could connect to a living daemon; the factory would not be
  // called and the variable that makes the daemon die would reach no process.
  ScopedTempDir own;
  const fylo::Path dir(own.path() + "/vantle-daemon");
  const std::string error = vantle::testing::errorOf([&] {
    launcher({"pid"}, {{"VANTLE_TEST_DAEMON_DIE", "no luck"}}).run(dir, std::nullopt, logSink());
  });
  EXPECT_EQ(
      error.rfind(
          "vantle.api.daemon.VantleException: Server died during startup: ServerDied(OsProcess(",
          0),
      0u)
      << error;
  // The factory sends the daemon's standard error to a file in its directory, and this text shows
  // that its content ends up in the message.
  EXPECT_NE(error.find("Daemon stderr:\n\nno luck\n\n\n})"), std::string::npos) << error;
  // The shorter prefix covers both the connection line and the exit code line: launch-or-connect
  // threw before either.
  EXPECT_FALSE(std::any_of(log_.begin(), log_.end(), [](const std::string& line) {
    return line.rfind("runWithConnection", 0) == 0;
  }));
}

}  // namespace
}  // namespace vantle::launcher
