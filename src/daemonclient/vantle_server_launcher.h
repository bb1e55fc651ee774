// One run of a command line through the daemon of a daemon directory: the
// lock pair, the wanted launch fingerprint, launch-or-connect, the handshake
// and the run command over the connection, the daemon's output on the
// launcher's streams, then the connection and the locks closed. It reports
// only through its log sink, apart from a failed exchange, which is written
// with its trace on standard error and gives exit code 1.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "daemonclient/launched_server.h"
#include "daemonclient/locks.h"
#include "daemonclient/server_launcher.h"
#include "daemonclient/socket.h"
#include "fsproc/path.h"
#include "launcher/config/build_info.h"
#include "rpc/daemon_rpc_client.h"

namespace vantle::launcher {

/// The daemon run's settings (a plain value; build it with designated
/// initializers). Each `run` builds new locks, fingerprint and connection.
struct VantleServerLauncher {
  /// Starts a daemon for the directory and returns at once.
  using InitServerFactory =
      std::function<client::LaunchedServer(const fylo::Path& daemonDir, client::lock::Locks&)>;

  /// The time limit of launch-or-connect, in ms.
  static constexpr std::int32_t serverInitWaitMillis = 10000;

  /// Replacements of standard output and error for the relay, handed to the
  /// subprocess handler too; the launcher passes none.
  std::optional<DaemonRpc::Streams> streamsOpt{};
  /// The environment of the handshake.
  std::map<std::string, std::string> env{};
  /// The words of the handshake.
  std::vector<std::string> args{};
  /// 1 or more: the forced-failure path of `runRpc`, a test setting; -1: off.
  std::int32_t forceFailureForTestingMillisDelay = -1;
  /// File locks when true, PID locks when false.
  bool useFileLocks = false;
  InitServerFactory initServerFactory{};
  /// The tool version of the fingerprint.
  std::string vantleVersion = constants::BuildInfo::vantleVersion;
  /// JVM options of the fingerprint and the handshake.
  std::vector<std::string> jvmOpts{};
  /// Repositories of the fingerprint and the handshake.
  std::vector<std::string> vantleRepositories{};
  /// Called before each wait or block of `run` (launch-or-connect's, see
  /// `LaunchSeams::beforeWait`, the daemon's answer, the forced failure's
  /// pause), in place of the seams' own; none: nothing to do.
  std::function<void()> beforeWait{};

  /// Runs the command line through the daemon of `daemonDir` (made first,
  /// readable by its owner only) and returns its exit code. `javaHome`:
  /// none for the `java` on the path. Failures of launch-or-connect (its
  /// time-out error, the `VantleException` "Server died during startup: ..."
  /// of a daemon that died while starting) pass unchanged with nothing
  /// closed; anything after it passes once the connection and the locks
  /// are closed.
  std::int32_t run(const fylo::Path& daemonDir, const std::optional<fylo::Path>& javaHome,
                   const base::LogSink& log, const client::LaunchSeams& seams = {}) const;

  /// The exchange over `connection`: the handshake, `RunCommand`, the
  /// daemon's output relayed until its result; returns the exit code. A
  /// failure of the exchange is written with its trace on the error target
  /// and gives 1 (or the received code when only closing failed). Relayed
  /// output that could not be written (other than to a closed pipe) is
  /// reported once on the error target at the end, and turns 0 into 1.
  std::int32_t runRpc(client::Socket& connection, const std::optional<fylo::Path>& javaHome,
                      const fylo::Path& daemonDir, const base::LogSink& log) const;

 private:
  /// The handshake line of this run.
  std::string handshake(const std::optional<fylo::Path>& javaHome) const;
  /// The forced-failure path: sends the run command on another thread, then
  /// fails with "Force failure for testing: <daemonDir>" after the delay.
  [[noreturn]] void failForTesting(const std::shared_ptr<DaemonRpc::Client>& client,
                                   const fylo::Path& daemonDir, const base::LogSink& log) const;
};

}  // namespace vantle::launcher
