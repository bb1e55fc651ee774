#include "daemonclient/server_launcher.h"

#include "base/error.h"
#include "daemonapi/non_fatal.h"
#include "daemonapi/vantle_exception.h"
#include "daemonclient/file_ops.h"
#include "daemonclient/numbers.h"
#include "fsproc/file_read.h"
#include "fsproc/files.h"

namespace vantle::client {

namespace {

constexpr std::int64_t kOldDaemonWaitMillis = 5000;
constexpr std::int64_t kOldDaemonPollMillis = 100;

// A number file of the daemon, parsed whole (a line end makes it unreadable).
template <class T>
T readNumberFile(const fylo::Path& file, std::optional<T> (*parse)(std::string_view)) {
  const std::string text = fylo::read(file);
  const std::optional<T> value = parse(text);
  if (!value) throw base::NumberFormatException("For input string: \"" + text + "\"");
  return *value;
}

// Releases the launcher lock on every way out of the protocol.
class HeldLock {
 public:
  explicit HeldLock(std::unique_ptr<lock::Locked> held) : held_(std::move(held)) {}
  ~HeldLock() {
    try {
      held_->release();
    } catch (...) {
      // The process's end releases it in any case.
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  std::unique_ptr<lock::Locked> held_;
};

// The stored fingerprint is compared only while a daemon is registered; a
// differing one makes the old daemon go.
void stopOutdatedDaemon(lock::Locks& locks, const fylo::Path& daemonDir, const DaemonConfig& wanted,
                        const base::LogSink& log, base::Clock& clock) {
  const fylo::Path processId = daemonDir / fylo::PathChunk("processId");
  const fylo::Path fingerprint = daemonDir / fylo::PathChunk("daemonLaunchFingerprint.json");
  if (!fylo::exists(processId)) return;
  // A missing fingerprint fails the read as an unreadable one does.
  auto text = api::daemon::internal::NonFatal::Try([&] { return fylo::read(fingerprint); });
  if (!text.ok()) return;
  // Mostly the stored fingerprint is the wanted one, written as it is
  // written here: then nothing differs, and it need not be decoded.
  if (wanted.isStoredAs(text.value())) return;
  const std::optional<DaemonConfig> stored = DaemonConfig::fromJson(text.value());
  if (!stored) return;
  const std::vector<std::string> mismatches = stored->checkMismatchAgainst(wanted);
  if (mismatches.empty()) return;
  for (const std::string& message : mismatches) log(message);
  log("Terminating old daemon due to config mismatch: " + stored->toString() + " -> " +
      wanted.toString());
  fylo::remove(processId);
  ServerLauncher::waitForOldDaemonToExit(locks.daemonLock(), clock);
  log("Old daemon terminated");
}

// The caller's clock, whose sleeps call the seams' `beforeWait` first.
class WaitingClock final : public base::Clock {
 public:
  WaitingClock(base::Clock& clock, const std::function<void()>& beforeWait)
      : clock_(clock), beforeWait_(beforeWait) {}
  std::int64_t nanoTime() override { return clock_.nanoTime(); }
  std::int64_t currentTimeMillis() override { return clock_.currentTimeMillis(); }
  void sleepMillis(std::int64_t ms) override {
    beforeWait_();
    clock_.sleepMillis(ms);
  }

 private:
  base::Clock& clock_;
  const std::function<void()>& beforeWait_;
};

void callBeforeWait(const LaunchSeams& seams) {
  if (seams.beforeWait) seams.beforeWait();
}

}  // namespace

void ServerLauncher::Launched::close() noexcept {
  if (!socket_) return;
  try {
    socket_->close();
  } catch (...) {
  }
}

std::string ServerLauncher::Launched::toString() const {
  const std::string socket = socket_ ? "Some(" + socket_->toString() + ")" : "None";
  return "Launched(" + std::to_string(port_) + "," + socket + "," + launchedServer_.toString() +
         ")";
}

void ServerLauncher::retryUntil(std::int64_t timeoutMillis, const std::string& errorMessage,
                                const std::function<bool()>& attempt, base::Clock& clock,
                                const std::exception_ptr* fallbackCause) {
  const std::int64_t start = clock.nanoTime();
  std::exception_ptr lastFailure;
  while (clock.nanoTime() - start < timeoutMillis * 1000000) {
    try {
      if (attempt()) return;
    } catch (const api::daemon::VantleException&) {
      throw;
    } catch (...) {
      lastFailure = std::current_exception();
      clock.sleepMillis(1);
    }
  }
  if (!lastFailure && fallbackCause) lastFailure = *fallbackCause;
  throw base::Exception(errorMessage + " (timeout was " + std::to_string(timeoutMillis) + "ms)",
                        lastFailure);
}

ServerLauncher::Launched ServerLauncher::launchOrConnectToServer(
    lock::Locks& locks, const fylo::Path& daemonDir, std::int32_t timeoutMillis,
    const InitServer& initServer, const OnServerDied& onServerDied, const base::LogSink& log,
    bool openSocket, const DaemonConfig& config, const Seams& seams) {
  // Every sleep of the protocol is a wait of the caller's.
  std::optional<WaitingClock> waitingClock;
  Seams waiting = seams;
  if (seams.beforeWait) waiting.clock = &waitingClock.emplace(*seams.clock, seams.beforeWait);
  log("Acquiring the launcher lock: " + locks.launcherLock().toString());
  // Mostly the lock is free: the wait is announced only when it is not.
  std::unique_ptr<lock::TryLocked> attempt = locks.launcherLock().tryLock();
  std::unique_ptr<lock::Locked> launcherLock;
  if (attempt->isLocked()) {
    launcherLock = std::move(attempt);
  } else {
    callBeforeWait(seams);
    launcherLock = locks.launcherLock().lock();
  }
  HeldLock held(std::move(launcherLock));
  stopOutdatedDaemon(locks, daemonDir, config, log, *waiting.clock);
  return retryWithTimeout<Launched>(
      timeoutMillis, "server launch failed",
      [&]() -> std::optional<Launched> {
        log("launchOrConnectToServer attempt");
        ServerLaunchResult result = ensureServerIsRunning(locks, daemonDir, initServer,
                                                          timeoutMillis / 3, log, config, waiting);
        if (auto* died = std::get_if<ServerLaunchResult::ServerDied>(&result.value)) {
          onServerDied(*died);
          throw base::IllegalStateException("onServerDied returned");
        }
        const LaunchedServer& server =
            std::holds_alternative<ServerLaunchResult::Success>(result.value)
                ? std::get<ServerLaunchResult::Success>(result.value).server
                : std::get<ServerLaunchResult::AlreadyRunning>(result.value).server;
        return connectToServer(daemonDir, server, openSocket, log, waiting);
      },
      *waiting.clock);
}

namespace {

// One check of the daemon lock (the ensure attempt). `lastStartFailure`
// keeps what the attempt swallowed, for the time-out's cause.
struct EnsureAttempt {
  lock::Locks& locks;
  const fylo::Path& daemonDir;
  const ServerLauncher::InitServer& initServer;
  const base::LogSink& log;
  const DaemonConfig& config;
  const LaunchSeams& seams;
  std::exception_ptr lastStartFailure;

  std::optional<ServerLaunchResult> operator()() {
    bool starting = false;
    try {
      if (locks.daemonLock().probe()) {
        starting = true;
        return start();
      }
      return alreadyRunning();
    } catch (...) {
      if (base::isFatal(std::current_exception())) throw;
      lastStartFailure = std::current_exception();
    }
    // A start that failed (no java, an unwritable directory) is tried again
    // after a pause instead of in a busy loop.
    if (starting) seams.clock->sleepMillis(1);
    return std::nullopt;
  }

  ServerLaunchResult start() {
    log("The daemon lock is available, starting the server.");
    // No daemon holds the lock, so these are a dead daemon's: a new daemon
    // writes its own, and its predecessor's port must never be read.
    fylo::remove(daemonDir / fylo::PathChunk("processId"));
    fylo::remove(daemonDir / fylo::PathChunk("socketPort"));
    config.writeFile(daemonDir / fylo::PathChunk("daemonLaunchFingerprint.json"));
    prepareOutputs();
    callBeforeWait(seams);
    LaunchedServer server = initServer();
    log("The server has started: " + server.toString());
    log("Waiting for the server to take the daemon lock: " + locks.daemonLock().toString());
    std::optional<ServerLaunchOutputs> outputs = ServerLauncher::waitUntilDaemonTakesTheLock(
        locks.daemonLock(), daemonDir, server, *seams.clock);
    if (outputs) {
      log("The server " + server.toString() + " failed to start: " + outputs->toString());
      return ServerLaunchResult{ServerLaunchResult::ServerDied{server, std::move(*outputs)}};
    }
    log("The server " + server.toString() +
        " has taken the daemon lock: " + locks.daemonLock().toString());
    return ServerLaunchResult{ServerLaunchResult::Success{server}};
  }

  // The daemon's output files, emptied as its start empties them, made
  // readable by the owner only before the start redirects into them (they
  // may echo the JVM options). Best effort: the start itself reports a file
  // it cannot write.
  void prepareOutputs() {
    for (const char* name : {"stdout", "stderr"}) {
      try {
        emptyOwnerOnlyFile(daemonDir / fylo::PathChunk(name));
      } catch (const base::IOException&) {
      }
    }
  }

  std::optional<ServerLaunchResult> alreadyRunning() {
    log("The daemon lock is not available, there is already a server running.");
    const fylo::Path processId = daemonDir / fylo::PathChunk("processId");
    log("Trying to read the process ID of a running daemon from " + processId.toString());
    std::optional<std::int64_t> pid;
    try {
      pid = readNumberFile<std::int64_t>(processId, &parseLong);
    } catch (const base::IOException&) {
    } catch (const base::NumberFormatException&) {
    }
    if (!pid) {
      // The daemon holds its lock but has not written its id yet.
      log("Read PID exception");
      return std::nullopt;
    }
    log("Read PID: " + std::to_string(*pid));
    if (*pid < 0)
      return ServerLaunchResult{ServerLaunchResult::AlreadyRunning{LaunchedServer::TestStub{}}};
    // The daemon is mostly the process that the probe just found holding
    // its lock: /proc need not be read for it again.
    std::optional<fylo::ProcessHandle> process = locks.daemonLock().probedHolder();
    if (!process || process->pid() != *pid) process = fylo::ProcessHandle::of(*pid);
    if (!process) {
      throw base::IllegalStateException("No process found for PID " + std::to_string(*pid));
    }
    return ServerLaunchResult{
        ServerLaunchResult::AlreadyRunning{LaunchedServer::OsProcess{*process}}};
  }
};

}  // namespace

ServerLaunchResult ServerLauncher::ensureServerIsRunning(
    lock::Locks& locks, const fylo::Path& daemonDir, const InitServer& initServer,
    std::int64_t timeoutMillis, const base::LogSink& log, const DaemonConfig& config,
    const Seams& seams) {
  makeOwnerOnlyDir(daemonDir);
  log("Checking if the daemon lock is available: " + locks.daemonLock().toString());
  EnsureAttempt attempt{locks, daemonDir, initServer, log, config, seams, nullptr};
  std::optional<ServerLaunchResult> result;
  retryUntil(
      timeoutMillis, "Failed to determine server status",
      [&] { return (result = attempt()).has_value(); }, *seams.clock, &attempt.lastStartFailure);
  return std::move(*result);
}

ServerLauncher::Launched ServerLauncher::connectToServer(const fylo::Path& daemonDir,
                                                         const LaunchedServer& server,
                                                         bool openSocket, const base::LogSink& log,
                                                         const Seams& seams) {
  log("Reading server port: " + daemonDir.toString());
  const std::int32_t port =
      readNumberFile<std::int32_t>(daemonDir / fylo::PathChunk("socketPort"), &parseInt);
  log("Read server port");
  if (!openSocket) return Launched(port, std::nullopt, server);
  log("Connecting: " + std::to_string(port));
  callBeforeWait(seams);
  Socket socket = Socket::connectLoopback(port);
  // The port may be a dead daemon's, now taken by someone else: never send
  // the handshake (the user's environment) to another user's socket.
  if (!seams.listenerIsOwn(port)) {
    socket.close();
    throw ConnectException("The socket listening on port " + std::to_string(port) +
                           " does not belong to this user");
  }
  return Launched(port, std::move(socket), server);
}

std::optional<ServerLaunchOutputs> ServerLauncher::waitUntilDaemonTakesTheLock(
    lock::Lock& daemonLock, const fylo::Path& daemonDir, const LaunchedServer& server,
    base::Clock& clock) {
  while (true) {
    if (!daemonLock.probe()) return std::nullopt;
    if (!server.isAlive()) return readOutputs(daemonDir);
    clock.sleepMillis(1);
  }
}

void ServerLauncher::waitForOldDaemonToExit(lock::Lock& daemonLock, base::Clock& clock) {
  const std::int64_t deadline = clock.currentTimeMillis() + kOldDaemonWaitMillis;
  while (true) {
    if (daemonLock.probe()) return;
    if (clock.currentTimeMillis() >= deadline) return;
    clock.sleepMillis(kOldDaemonPollMillis);
  }
}

ServerLaunchOutputs ServerLauncher::readOutputs(const fylo::Path& daemonDir) {
  const auto readIfAny = [&](const char* name) -> std::optional<std::string> {
    const fylo::Path file = daemonDir / fylo::PathChunk(name);
    if (!fylo::exists(file) || fylo::size(file) < 1) return std::nullopt;
    return fylo::read(file);
  };
  return ServerLaunchOutputs{readIfAny("stdout"), readIfAny("stderr")};
}

}  // namespace vantle::client
