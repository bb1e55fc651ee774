// Launch-or-connect: how a launcher obtains a connection to the daemon of one
// daemon directory.
//
// The daemon directory holds:
//   launcherLock   taken by a launcher while it finds or starts the daemon, so
//                  that two launchers never start two daemons;
//   daemonLock     held by the daemon for its whole life; launchers only probe
//                  it (free = no daemon runs);
//   processId      the daemon's process id, written by the daemon once it holds
//                  its lock; deleted by a launcher to ask an outdated daemon to
//                  exit (the only signal it ever gets);
//   socketPort     the loopback TCP port the daemon listens on, written by it;
//   daemonLaunchFingerprint.json
//                  the launch settings of the daemon last started, written by
//                  the launcher that started it;
//   stdout, stderr the daemon's output, read only to report a daemon that ended
//                  before taking its lock.
//
// Under the launcher lock: an outdated daemon (its fingerprint differs) is
// asked to exit and given up to 5 s; then attempts repeat for the caller's
// limit: with the daemon lock free, the stale processId and socketPort of a
// dead daemon are removed (so that no port of a dead daemon is ever read
// again), the fingerprint is written and a daemon started, and the launcher
// waits (1 ms polls) until it holds the lock or ends; with the lock held, the
// daemon's id is read. Then the port is read and connected to, and the
// listening socket must belong to this user, or the attempt fails. The
// connection is used after the launcher lock is released, so many launchers
// can talk to one daemon at once. Nothing here prints: every diagnostic goes
// to the caller's log sink.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/log.h"
#include "daemonclient/daemon_config.h"
#include "daemonclient/launched_server.h"
#include "daemonclient/locks.h"
#include "daemonclient/socket.h"
#include "fsproc/path.h"

namespace vantle::client {

/// What launch-or-connect takes from its surroundings besides its arguments.
struct LaunchSeams {
  base::Clock* clock = &base::Clock::system();
  /// Whether the socket listening on a port belongs to this user.
  std::function<bool(std::int32_t port)> listenerIsOwn = loopbackListenerIsOwn;
  /// Called before each wait or block of launch-or-connect (its sleeps, a
  /// launcher lock that another launcher holds, a daemon's start, the
  /// connection), so that a log that holds its lines back writes them
  /// first; its failures pass. None: nothing to do.
  std::function<void()> beforeWait{};
};

/// The protocol's operations, and its result `Launched`.
struct ServerLauncher {
  using DaemonConfig = client::DaemonConfig;

  /// The connected daemon. Move-only; closing closes the connection.
  class Launched {
   public:
    Launched(std::int32_t port, std::optional<Socket> socket, LaunchedServer launchedServer)
        : port_(port), socket_(std::move(socket)), launchedServer_(launchedServer) {}

    std::int32_t port() const noexcept { return port_; }
    std::optional<Socket>& socket() noexcept { return socket_; }
    const LaunchedServer& launchedServer() const noexcept { return launchedServer_; }

    /// Closes the connection, if any; a failure of closing is ignored.
    void close() noexcept;
    /// "Launched(5143,Some(Socket[addr=/127.0.0.1,port=5143,localport=40312]),OsProcess(4711))".
    std::string toString() const;

   private:
    std::int32_t port_;
    std::optional<Socket> socket_;
    LaunchedServer launchedServer_;
  };

  /// Starts a daemon for the directory and returns at once.
  using InitServer = std::function<LaunchedServer()>;
  /// Ends the protocol with a failure for a daemon that died during start-up
  /// (it must throw).
  using OnServerDied = std::function<void(const ServerLaunchResult::ServerDied&)>;

  using Seams = LaunchSeams;

  /// The whole protocol under the launcher lock (released on every way out).
  /// Throws the `VantleException` of `onServerDied`, or, when no attempt
  /// succeeds within `timeoutMillis`, `java.lang.Exception` "server launch
  /// failed (timeout was Nms)" whose cause is the last failed attempt; with
  /// `openSocket` false no connection is made.
  static Launched launchOrConnectToServer(lock::Locks& locks, const fylo::Path& daemonDir,
                                          std::int32_t timeoutMillis, const InitServer& initServer,
                                          const OnServerDied& onServerDied,
                                          const base::LogSink& log, bool openSocket,
                                          const DaemonConfig& config, const Seams& seams = {});

  /// Makes sure that a daemon holds the daemon lock, starting one when none
  /// does. Throws "Failed to determine server status (timeout was Nms)" when
  /// no check succeeds in time; its cause is the last failure of starting a
  /// daemon (writing the fingerprint, `initServer`) or of another step.
  static ServerLaunchResult ensureServerIsRunning(lock::Locks& locks, const fylo::Path& daemonDir,
                                                  const InitServer& initServer,
                                                  std::int64_t timeoutMillis,
                                                  const base::LogSink& log,
                                                  const DaemonConfig& config,
                                                  const Seams& seams = {});

  /// Reads `socketPort` and, with `openSocket`, connects to it and checks the
  /// listener's owner. A missing or unparsable port, a refused connection or
  /// a listener of another user throws.
  static Launched connectToServer(const fylo::Path& daemonDir, const LaunchedServer& server,
                                  bool openSocket, const base::LogSink& log,
                                  const Seams& seams = {});

  /// Calls `attempt` while the time since the start is below the limit,
  /// testing the deadline before each call: a value ends it; nothing calls
  /// again at once; a `VantleException` passes at once; any other failure is
  /// remembered and retried after 1 ms. Then throws `java.lang.Exception`
  /// "<errorMessage> (timeout was <limit>ms)" caused by the last failure.
  template <class T>
  static T retryWithTimeout(std::int64_t timeoutMillis, const std::string& errorMessage,
                            const std::function<std::optional<T>()>& attempt,
                            base::Clock& clock = base::Clock::system()) {
    std::optional<T> result;
    retryUntil(
        timeoutMillis, errorMessage, [&] { return (result = attempt()).has_value(); }, clock,
        nullptr);
    return std::move(*result);
  }

  /// Waits until the daemon takes its lock (nothing) or its process ends
  /// first (its captured output); polls every 1 ms without a limit.
  static std::optional<ServerLaunchOutputs> waitUntilDaemonTakesTheLock(
      lock::Lock& daemonLock, const fylo::Path& daemonDir, const LaunchedServer& server,
      base::Clock& clock = base::Clock::system());

  /// Waits, polling every 100 ms for at most 5000 ms of wall-clock time,
  /// until the daemon lock is free; returns without error at the bound.
  static void waitForOldDaemonToExit(lock::Lock& daemonLock,
                                     base::Clock& clock = base::Clock::system());

  /// `stdout` and `stderr` of the directory, each absent when missing or
  /// empty.
  static ServerLaunchOutputs readOutputs(const fylo::Path& daemonDir);

  /// The loop of `retryWithTimeout` over an attempt that reports whether it
  /// yielded. `fallbackCause`, when set, is the time-out's cause if no
  /// attempt failed (the failures an attempt swallowed itself).
  static void retryUntil(std::int64_t timeoutMillis, const std::string& errorMessage,
                         const std::function<bool()>& attempt, base::Clock& clock,
                         const std::exception_ptr* fallbackCause);
};

}  // namespace vantle::client
