/*
 * Runs the launch-or-connect protocol against daemon processes in a temporary directory, and its
 * retry and wait loops against a fake clock. The fixture repeats its tests for both lock kinds:
 * starter() makes the start callback and keeps each process in daemons_, while run() makes one
 * pass as a launcher would and appends its lines to log_. A test that needs the daemon's id for a
 * second pass calls waitUntilRegistered() in between, because a launch returns before that id is
 * written. The fixture's destructor ends the daemons by deleting the id file. The last tests cover
 * the bounded wait for an old daemon and the check of who owns a listening port.
 */
#include "daemonclient/server_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daemonapi/vantle_exception.h"
#include "daemonclient/pid_lock.h"
#include "daemonclient/test_children.h"
#include "testsupport/fake_clock.h"
#include "testsupport/test_support.h"

namespace vantle::client {
namespace {

using api::daemon::VantleException;
using vantle::testing::readFile;
using vantle::testing::ScopedTempDir;
using vantle::testing::writeFile;

// The chain of an exception's text forms, outermost first.
std::vector<std::string> chainOf(std::exception_ptr e) {
  // Rethrowing is the way to reach the object behind the pointer. A base::Error hands over its
  // cause, which may be null and then ends the loop; any other type ends the chain after its own
  // text. The handler keeps the current exception alive while `e` is replaced.
  std::vector<std::string> chain;
  while (e) {
    chain.push_back(base::errorText(e));
    try {
      std::rethrow_exception(e);
    } catch (const base::Error& error) {
      e = error.cause();
    } catch (...) {
      e = nullptr;
    }
  }
  return chain;
}

template <class F>
std::vector<std::string> failureChain(F&& f) {
  // A call that succeeds yields the single entry "no error", so a test that expects a failure
  // fails on the comparison instead of passing unnoticed.
  try {
    f();
  } catch (...) {
    return chainOf(std::current_exception());
  }
  return {"no error"};
}

TEST(RetryWithTimeout, TestsTheDeadlineBeforeEachAttempt) {
  testsupport::FakeClock clock;
  int calls = 0;
  const std::function<std::optional<int>()> count = [&]() -> std::optional<int> {
    ++calls;
    return std::nullopt;
  };
  // With a limit of 0 the elapsed time is already not below it, so the loop body is never entered.
  // No attempt failed, hence a chain of one entry without a cause.
  EXPECT_EQ(failureChain([&] { ServerLauncher::retryWithTimeout<int>(0, "m", count, clock); }),
            std::vector<std::string>{"java.lang.Exception: m (timeout was 0ms)"});
  EXPECT_EQ(calls, 0);

  // Nothing yet is retried at once; a value ends the retrying.
  const std::function<std::optional<int>()> third = [&]() -> std::optional<int> {
    // `calls` is still 0 here, so two calls give nothing and the third gives 7.
    return ++calls == 3 ? std::optional<int>(7) : std::nullopt;
  };
  EXPECT_EQ(ServerLauncher::retryWithTimeout<int>(10, "m", third, clock), 7);
  // An attempt that yields nothing is repeated without a sleep; only a thrown failure causes one.
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST(RetryWithTimeout, AFailureIsRetriedAfterAMillisecondAndEndsAsTheCause) {
  testsupport::FakeClock clock;
  int calls = 0;
  const std::function<std::optional<int>()> failing = [&]() -> std::optional<int> {
    // The number in the message shows which attempt ends up as the cause.
    throw base::IOException("attempt " + std::to_string(++calls));
  };
  // Attempts run at 0, 1, 2, 3 and 4 ms of fake time, each followed by a sleep of 1 ms. At 5 ms
  // the limit is reached, so the fifth failure is the cause and there are five sleeps.
  EXPECT_EQ(failureChain([&] {
              ServerLauncher::retryWithTimeout<int>(5, "server launch failed", failing, clock);
            }),
            (std::vector<std::string>{"java.lang.Exception: server launch failed (timeout was 5ms)",
                                      "java.io.IOException: attempt 5"}));
  EXPECT_EQ(clock.sleeps(), std::vector<std::int64_t>(5, 1));
}

TEST(RetryWithTimeout, AVantleExceptionPassesAtOnceUnwrapped) {
  testsupport::FakeClock clock;
  int calls = 0;
  const std::function<std::optional<int>()> attempt = [&]() -> std::optional<int> {
    // The ordinary failure costs one sleep and is then forgotten: the exception of the second call
    // leaves the loop without the time-out's text and without the first failure attached.
    if (++calls == 1) throw base::IOException("first");
    throw VantleException("stop");
  };
  EXPECT_EQ(failureChain([&] { ServerLauncher::retryWithTimeout<int>(1000, "m", attempt, clock); }),
            std::vector<std::string>{"vantle.api.daemon.VantleException: stop"});
  EXPECT_EQ(clock.sleeps(), std::vector<std::int64_t>{1});
}

TEST(ServerLaunchOutputs, TextForms) {
  // An absent stream is named as absent instead of being left out, and a blank line follows each
  // part, even before the closing brace.
  EXPECT_EQ((ServerLaunchOutputs{std::nullopt, "boom"}).toString(),
            "ServerLaunchOutputs{No daemon stdout\n\nDaemon stderr:\n\nboom\n\n}");
  EXPECT_EQ((ServerLaunchOutputs{"out", std::nullopt}).debugString(),
            "Daemon stdout:\n\nout\n\nNo daemon stderr\n\n");
  EXPECT_EQ(LaunchedServer(LaunchedServer::TestStub{}).toString(), "TestStub");
  EXPECT_EQ(LaunchedServer(LaunchedServer::OsProcess{fylo::ProcessHandle::current()}).toString(),
            "OsProcess(" + std::to_string(::getpid()) + ")");
}

// A daemon directory with the test binary's daemons, for one lock kind;
// every daemon started is asked to exit at the end.
class LaunchOrConnect : public ::testing::TestWithParam<bool> {
 protected:
  // A daemon still starting writes its processId after the first removal,
  // so the removal is repeated until each daemon has gone.
  ~LaunchOrConnect() override {
    for (fylo::SubProcess& daemon : daemons_) {
      // The number of rounds is bounded so that a daemon that does not go cannot hang the test
      // run. The members are destroyed after this body, so the directory still exists here.
      for (int i = 0; i < 2000; ++i) {
        ::unlink(dir_.file("processId").c_str());
        if (daemon.waitFor(5)) break;
      }
    }
  }

  bool fileLocks() const { return GetParam(); }
  fylo::Path dir() const { return fylo::Path(dir_.path()); }
  const char* kind() const { return fileLocks() ? "file" : "pid"; }

  // The callback keeps `this`, so it must not outlive the fixture, and a copy of `extra`. Each
  // call starts one more daemon, which makes the size of daemons_ the number of starts that got
  // through.
  ServerLauncher::InitServer starter(std::vector<std::string> extra = {}) {
    return [this, extra] {
      daemons_.push_back(testing::startDaemon(kind(), dir_.path(), extra));
      return LaunchedServer(LaunchedServer::OsProcess{*daemons_.back().handle()});
    };
  }

  ServerLauncher::Launched run(const DaemonConfig& config, const ServerLauncher::InitServer& init,
                               std::int32_t limit = 10000, ServerLauncher::Seams seams = {}) {
    // The lock objects are made anew for each pass, as a separate launcher would have its own.
    // log_ is not cleared here, so a test that counts lines over a second pass clears it first.
    lock::Locks locks = lock::Locks::forDirectory(dir_.path(), fileLocks());
    auto launched = ServerLauncher::launchOrConnectToServer(
        locks, dir(), limit, init,
        [](const ServerLaunchResult::ServerDied& died) {
          // The handler has to throw. This exception type passes through the retry loop at once,
          // so a daemon that died is reported after one start; if the handler returned, the
          // attempt would count as an ordinary failure and be repeated.
          throw VantleException("Server died during startup: " + died.toString());
        },
        [this](std::string_view line) { log_.emplace_back(line); }, true, config, seams);
    // The launcher lock is free again.
    EXPECT_TRUE(locks.launcherLock().probe());
    locks.close();
    return launched;
  }

  // A launch returns once the daemon holds its lock and listens; it writes
  // its processId only after that. Waits until the newest daemon has.
  void waitUntilRegistered() const {
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_FALSE(daemons_.empty());
    const std::string want = std::to_string(daemons_.back().pid());
    const std::string file = dir_.file("processId");
    for (int i = 0; i < 2000; ++i) {
      try {
        // The whole text must match, so an older daemon's id or a half-written file does not
        // count. The loop gives up after 2000 pauses of 5 ms, about 10 s.
        if (readFile(file) == want) return;
      } catch (const std::runtime_error&) {
        // Not written yet.
      }
      ::usleep(5000);
    }
    FAIL() << "daemon " << want << " never wrote " << file;
  }

  // Each log line begins with the prefix at its position.
  void expectPrefixes(const std::vector<std::string>& prefixes) const {
    // The count is asserted first because the loop indexes log_ by the positions of the prefixes.
    ASSERT_EQ(log_.size(), prefixes.size());
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      // Searching backwards from position 0 can match only at the start, so 0 means that the line
      // begins with the prefix.
      EXPECT_EQ(log_[i].rfind(prefixes[i], 0), 0u) << log_[i];
    }
  }

  // Declared first and so destroyed last: the directory outlives the process objects that work in
  // it.
  ScopedTempDir dir_;
  std::vector<fylo::SubProcess> daemons_;
  std::vector<std::string> log_;
};

// The settings of the first daemon. Passing them again keeps that daemon; a test that wants it
// replaced passes a changed copy.
const DaemonConfig kConfig{"0.1.0", "", {"-Xmx1g"}, {}};

TEST_P(LaunchOrConnect, TheFirstRunStartsADaemonAndTheSecondConnectsToIt) {
  auto first = run(kConfig, starter());
  ASSERT_EQ(daemons_.size(), 1u);
  const std::string server = "OsProcess(" + std::to_string(daemons_[0].pid()) + ")";
  // The lock's text contains an identity that differs between runs, so it is cut out of the third
  // line. The later lines must then name the very same lock.
  const std::string daemonLock =
      log_.at(2).substr(std::string("Checking if the daemon lock is available: ").size());
  // 29 is the length of "Acquiring the launcher lock: ", so only that prefix of the first line is
  // really compared. The full list also shows that one attempt was enough, since a retry would log
  // "launchOrConnectToServer attempt" again.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Acquiring the launcher lock: " + log_[0].substr(29),
                      "launchOrConnectToServer attempt",
                      "Checking if the daemon lock is available: " + daemonLock,
                      "The daemon lock is available, starting the server.",
                      "The server has started: " + server,
                      "Waiting for the server to take the daemon lock: " + daemonLock,
                      "The server " + server + " has taken the daemon lock: " + daemonLock,
                      "Reading server port: " + dir_.path(),
                      "Read server port",
                      "Connecting: " + readFile(dir_.file("socketPort")),
                  }));
  EXPECT_EQ(daemonLock.rfind(fileLocks() ? "FileLock{@" : "PidLock{@", 0), 0u) << daemonLock;
  EXPECT_EQ(readFile(dir_.file("daemonLaunchFingerprint.json")), kConfig.toJson());
  EXPECT_EQ(first.launchedServer().toString(), server);
  ASSERT_TRUE(first.socket());
  EXPECT_EQ(first.toString(), "Launched(" + readFile(dir_.file("socketPort")) + ",Some(" +
                                  first.socket()->toString() + ")," + server + ")");
  first.close();
  waitUntilRegistered();

  log_.clear();
  ::unlink(dir_.file("daemonLaunchFingerprint.json").c_str());
  // The daemon is running but its fingerprint is gone: a fingerprint that cannot be read leaves
  // the daemon in place. The callback throws, so an attempt to start another one could not
  // succeed.
  auto second =
      run(kConfig, []() -> LaunchedServer { throw base::IllegalStateException("no start"); });
  EXPECT_EQ(second.launchedServer().toString(), server);
  expectPrefixes(
      {"Acquiring the launcher lock: ", "launchOrConnectToServer attempt",
       "Checking if the daemon lock is available: ",
       "The daemon lock is not available, there is already a server running.",
       "Trying to read the process ID of a running daemon from " + dir_.file("processId"),
       "Read PID: " + std::to_string(daemons_[0].pid()),
       "Reading server port: ", "Read server port", "Connecting: "});
  struct stat st {};
  // Only a start writes the fingerprint, so connecting to the running daemon must leave it
  // missing.
  EXPECT_NE(::stat(dir_.file("daemonLaunchFingerprint.json").c_str(), &st), 0)
      << "no fingerprint written";
}

// The directory, the fingerprint and the daemon's output hold the user's JVM
// options: whatever made them before, they end up readable by the owner only.
TEST_P(LaunchOrConnect, TheDaemonsFilesAreReadableByTheOwnerOnly) {
  ::chmod(dir_.path().c_str(), 0755);
  for (const char* name : {"stdout", "stderr", "daemonLaunchFingerprint.json"}) {
    // Existing files are made too open on purpose, because writing to a file that is already there
    // does not by itself change its mode.
    writeFile(dir_.file(name), "an older daemon's");
    ::chmod(dir_.file(name).c_str(), 0644);
  }
  // There is no processId yet, so the unusable fingerprint text is not even read before the start
  // replaces it.
  run(kConfig, starter()).close();
  EXPECT_EQ(vantle::testing::permissionsOf(dir_.path()), 0700u);
  for (const char* name : {"stdout", "stderr", "daemonLaunchFingerprint.json"}) {
    EXPECT_EQ(vantle::testing::permissionsOf(dir_.file(name)), 0600u) << name;
  }
  EXPECT_EQ(readFile(dir_.file("stderr")), "");
}

TEST_P(LaunchOrConnect, AChangedFingerprintReplacesTheDaemon) {
  run(kConfig, starter()).close();
  // Needed before the change: without a processId the launcher takes no daemon to be registered
  // and skips the fingerprint comparison.
  waitUntilRegistered();
  log_.clear();
  const DaemonConfig changed{"0.1.0", "/opt/jdk", {"-Xmx1g"}, {}};
  auto launched = run(changed, starter());
  ASSERT_EQ(daemons_.size(), 2u);
  EXPECT_EQ(log_.at(1), "Java version changed ( -> /opt/jdk)");
  EXPECT_EQ(log_.at(2), "Terminating old daemon due to config mismatch: " + kConfig.toString() +
                            " -> " + changed.toString());
  EXPECT_EQ(log_.at(3), "Old daemon terminated");
  EXPECT_EQ(log_.at(6), "The daemon lock is available, starting the server.");
  // The new daemon needed only the free lock, and the old process may end a little after letting
  // it go, so its end is waited for.
  EXPECT_TRUE(daemons_[0].waitFor(5000));
  EXPECT_EQ(launched.launchedServer().toString(),
            "OsProcess(" + std::to_string(daemons_[1].pid()) + ")");
  EXPECT_EQ(readFile(dir_.file("daemonLaunchFingerprint.json")), changed.toJson());
  // The launcher deleted the old id, so this also checks that the new daemon writes its own.
  waitUntilRegistered();
}

TEST_P(LaunchOrConnect, ADaemonThatDiesDuringStartupIsReportedWithItsOutput) {
  // With this argument the daemon ends before taking its lock. The launcher then finds the lock
  // still free and the process gone, reads the output files and calls the handler in run(). An
  // empty stdout file is reported as no stdout.
  const std::vector<std::string> chain = failureChain([&] { run(kConfig, starter({"die"})); });
  ASSERT_EQ(daemons_.size(), 1u);
  const std::string server = "OsProcess(" + std::to_string(daemons_[0].pid()) + ")";
  EXPECT_EQ(chain,
            std::vector<std::string>{
                "vantle.api.daemon.VantleException: Server died during startup: ServerDied(" +
                server + ",ServerLaunchOutputs{No daemon stdout\n\nDaemon stderr:\n\nboom\n\n})"});
  // Nothing is logged after the report, so no second attempt followed.
  EXPECT_EQ(log_.back(), "The server " + server +
                             " failed to start: ServerLaunchOutputs{No daemon stdout\n\nDaemon "
                             "stderr:\n\nboom\n\n}");
}

// A start that keeps failing (no java, say) ends with the failure as the
// inner time-out's cause, with a pause after each failed start.
TEST_P(LaunchOrConnect, AFailingStartIsTheCauseOfTheTimeOut) {
  int starts = 0;
  const auto noJava = [&]() -> LaunchedServer {
    ++starts;
    throw base::IOException("Cannot run program \"java\": error=2, No such file or directory");
  };
  testsupport::FakeClock clock;
  ServerLauncher::Seams seams;
  seams.clock = &clock;
  // The status check gets a third of the limit, 30 / 3 = 10 ms. It swallows each failed start and
  // pauses by itself, so its retry loop sees no failure and takes the remembered one as the cause.
  // That gives three levels: the outer time-out, the inner one and the start's own failure.
  EXPECT_EQ(
      failureChain([&] { run(kConfig, noJava, 30, seams); }),
      (std::vector<std::string>{
          "java.lang.Exception: server launch failed (timeout was 30ms)",
          "java.lang.Exception: Failed to determine server status (timeout was 10ms)",
          "java.io.IOException: Cannot run program \"java\": error=2, No such file or directory"}));
  // One inner limit of 10 ms has room for ten starts 1 ms apart, and the outer loop can run the
  // check again, so ten is only a lower bound.
  EXPECT_GE(starts, 10);
  EXPECT_TRUE(std::all_of(clock.sleeps().begin(), clock.sleeps().end(),
                          [](std::int64_t ms) { return ms == 1; }));
}

// Before a new daemon starts, a dead daemon's port and id are removed, so
// that whoever took that port never receives the handshake.
TEST_P(LaunchOrConnect, ADeadDaemonsFilesAreRemovedBeforeAStart) {
  writeFile(dir_.file("processId"), "4194305");
  writeFile(dir_.file("socketPort"), "1");
  // Begins as true so that the test also fails if the callback is never reached.
  bool sawStaleFiles = true;
  const auto init = starter();
  // Wraps the real start to look at the directory at the moment when the launcher hands over to
  // it.
  auto launched = run(kConfig, [&] {
    sawStaleFiles = ::access(dir_.file("processId").c_str(), F_OK) == 0 ||
                    ::access(dir_.file("socketPort").c_str(), F_OK) == 0;
    return init();
  });
  EXPECT_FALSE(sawStaleFiles);
  // The new daemon has written a port of its own.
  EXPECT_NE(readFile(dir_.file("socketPort")), "1");
}

TEST_P(LaunchOrConnect, AListenerOfAnotherUserIsAFailedAttempt) {
  run(kConfig, starter()).close();
  waitUntilRegistered();
  ServerLauncher::Seams seams;
  // Replaces the owner check, so the refusal can be tested without a second user.
  seams.listenerIsOwn = [](std::int32_t) { return false; };
  const std::string port = readFile(dir_.file("socketPort"));
  EXPECT_EQ(
      failureChain([&] { run(kConfig, starter(), 50, seams); }),
      (std::vector<std::string>{"java.lang.Exception: server launch failed (timeout was 50ms)",
                                "java.net.ConnectException: The socket listening on port " + port +
                                    " does not belong to this user"}));
  // The daemon still holds its lock, so the failed attempts started no other one.
  EXPECT_EQ(daemons_.size(), 1u);
}

TEST_P(LaunchOrConnect, RegisteredDaemonsWithUnreadableFilesAreRetriedUntilTheLimit) {
  run(kConfig, starter()).close();
  waitUntilRegistered();
  const std::string pid = readFile(dir_.file("processId"));
  const std::string port = readFile(dir_.file("socketPort"));
  // An unreadable id counts as not written yet: the check yields nothing, repeats without a pause
  // and times out after 300 / 3 = 100 ms with no cause of its own. An unreadable port throws after
  // the check has succeeded, so the parse failure itself is the outer cause. 99999999999 does not
  // fit into 32 bits and fails like text.
  const struct {
    const char* description;
    std::string processId;
    std::string socketPort;
    std::string want;  // the cause of the outer time-out
  } cases[] = {
      {"an id with a line end", pid + "\n", port,
       "java.lang.Exception: Failed to determine server status (timeout was 100ms)"},
      {"a port that is no number", pid, "port",
       "java.lang.NumberFormatException: For input string: \"port\""},
      {"a huge port", pid, "99999999999",
       "java.lang.NumberFormatException: For input string: \"99999999999\""},
  };
  for (const auto& c : cases) {
    writeFile(dir_.file("processId"), c.processId);
    writeFile(dir_.file("socketPort"), c.socketPort);
    log_.clear();
    const std::vector<std::string> chain = failureChain([&] { run(kConfig, starter(), 300); });
    // Asserted because the second entry is read below.
    ASSERT_EQ(chain.size(), 2u) << c.description;
    EXPECT_EQ(chain[0], "java.lang.Exception: server launch failed (timeout was 300ms)")
        << c.description;
    EXPECT_EQ(chain[1], c.want) << c.description;
    if (c.processId != pid) {
      EXPECT_NE(std::find(log_.begin(), log_.end(), "Read PID exception"), log_.end());
    }
  }
  // A negative id stands for a daemon without a process.
  writeFile(dir_.file("processId"), "-1");
  // The port has to be valid again, since it is read and connected to even for a daemon without a
  // process.
  writeFile(dir_.file("socketPort"), port);
  log_.clear();
  auto stub = run(kConfig, starter());
  EXPECT_EQ(stub.launchedServer().toString(), "TestStub");
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Read PID: -1"), log_.end());
  writeFile(dir_.file("processId"), pid);
  // The daemon held its lock through all these passes, so none of them called the start callback.
  EXPECT_EQ(daemons_.size(), 1u);
}

// A clock that checks, at each sleep, that the hook has seen every line.
class CheckingClock : public testsupport::FakeClock {
 public:
  explicit CheckingClock(std::function<void()> check) : check_(std::move(check)) {}
  // The launcher's wrapper calls the hook before it passes a sleep on to this clock, so the hook's
  // count must be up to date when the check runs.
  void sleepMillis(std::int64_t ms) override {
    check_();
    FakeClock::sleepMillis(ms);
  }

 private:
  std::function<void()> check_;
};

// A log that holds its lines back is written out before every wait: the
// launcher lock that another launcher holds (the hook lets that one go), the
// daemon's start, the polls until it holds its lock, the pauses after failed
// starts, the connection.
TEST_P(LaunchOrConnect, TheHookIsCalledBeforeEveryWait) {
  std::size_t flushed = 0;  // the lines of log_ that the hook has seen
  std::vector<std::size_t> hookCalls;
  // Optional, so that the hook can end the holder by resetting it.
  std::optional<testing::Child> holder(testing::holdLock(kind(), dir_.file("launcherLock")));
  ServerLauncher::Seams seams;
  seams.beforeWait = [&] {
    flushed = log_.size();
    hookCalls.push_back(flushed);
    // The first call comes after tryLock was refused and before the blocking lock(). Letting the
    // holder go here is what allows that lock() to return.
    if (holder) holder.reset();
  };
  // A line logged since the last hook call makes the two numbers differ, which means that it would
  // have been held back during the sleep.
  CheckingClock clock([&] { EXPECT_EQ(flushed, log_.size()) << log_.back(); });
  seams.clock = &clock;
  seams.listenerIsOwn = [&](std::int32_t port) {
    // The connection has been made by now, and nothing may have been logged between the hook and
    // this point.
    EXPECT_EQ(flushed, log_.size()) << log_.back();
    return loopbackListenerIsOwn(port);
  };
  int starts = 0;
  const ServerLauncher::InitServer init = starter();
  run(
      kConfig,
      [&] {
        EXPECT_EQ(flushed, log_.size()) << log_.back();
        // The first two starts fail, so each brings a pause and another round of the hook; the
        // third starts the daemon.
        if (++starts < 3) throw base::IOException("not yet");
        return init();
      },
      10000, seams)
      .close();
  EXPECT_EQ(starts, 3);
  // The lock, three starts, the connection; and each sleep's own.
  ASSERT_GE(hookCalls.size(), 5u);
  // Only the line about acquiring the launcher lock had been logged by then.
  EXPECT_EQ(hookCalls[0], 1u) << "the wait for the launcher lock";
  // Proves that the clock's check ran at all; the two failed starts alone cause two sleeps.
  EXPECT_FALSE(clock.sleeps().empty());
  waitUntilRegistered();
}

INSTANTIATE_TEST_SUITE_P(BothLockKinds, LaunchOrConnect, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           // The parameter is what fileLocks() returns, so false runs the tests
                           // with pid locks.
                           return p.param ? "FileLocks" : "PidLocks";
                         });

TEST(OldDaemonWait, GivesUpAfterFiveSecondsPollingEveryHundredMilliseconds) {
  ScopedTempDir dir;
  testing::Child holder = testing::holdLock("pid", dir.file("daemonLock"));
  lock::PidLock daemonLock(fylo::Path(dir.file("daemonLock")));
  testsupport::FakeClock clock;
  ServerLauncher::waitForOldDaemonToExit(daemonLock, clock);
  // Polls happen at 0, 100, up to 4900 ms, each followed by a sleep. At 5000 ms the deadline is
  // reached and the wait returns without an error although the lock is still held: 50 sleeps of
  // 100 ms.
  EXPECT_EQ(clock.sleeps(), std::vector<std::int64_t>(50, 100));
  holder.finish();
  testsupport::FakeClock again;
  // With the holder gone the first probe succeeds, before any sleep.
  ServerLauncher::waitForOldDaemonToExit(daemonLock, again);
  EXPECT_TRUE(again.sleeps().empty());
}

TEST(ListenerOwner, OnlyLoopbackListenersOfThePortCount) {
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
      "1 1\n"
      "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 "
      "2 1\n"
      "   2: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 "
      "3 1\n"
      "   3: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1003        0 "
      "4 1\n"
      "   4: 0200007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1004        0 "
      "5 1\n";
  EXPECT_EQ(loopbackListenerUids(v4, false, 0x1F90), (std::vector<std::uint32_t>{1000, 1001}));
  // The launcher connects over IPv4, which a socket bound to all IPv6 addresses can also accept,
  // so row 0 counts. Row 1 is bound to the IPv6 loopback address alone and does not.
  const std::string v6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid\n"
      "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000   33\n"
      "   1: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000   34\n";
  EXPECT_EQ(loopbackListenerUids(v6, true, 0x1F90), (std::vector<std::uint32_t>{33}));
}

TEST(ListenerOwner, TellsAListenerOfAnotherUserFromOneOfOurs) {
  testing::Child own("listen", {});
  // The child prints the port it listens on, so reading the line also waits until it is listening.
  EXPECT_TRUE(loopbackListenerIsOwn(std::stoi(own.readLine())));
  // Skips only from here on, so the check of an own listener above runs without root too.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  testing::Child foreign("listen", {"65534"});
  EXPECT_FALSE(loopbackListenerIsOwn(std::stoi(foreign.readLine())));
}

}  // namespace
}  // namespace vantle::client
