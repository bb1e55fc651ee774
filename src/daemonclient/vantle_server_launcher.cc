/*
 * Takes one command line through a daemon and gives back its exit code. `run` prepares the
 * directory and the locks, gets a connection from launch-or-connect and hands it to `runRpc`, then
 * closes both whether that returned or threw. `runRpc` turns a failed exchange into a trace and a
 * code; its catch block lets only fatal errors and the forced test failure through. That forced
 * failure is known by its message text alone, which ties `failForTesting` to `isForcedFailure`.
 */
#include "daemonclient/vantle_server_launcher.h"

#include <memory>

#include "argparse/stack_trace.h"
#include "daemonapi/non_fatal.h"
#include "daemonapi/vantle_exception.h"
#include "daemonclient/console_relay.h"
#include "daemonclient/file_ops.h"
#include "fsproc/library_thread.h"
#include "fsproc/process_handle.h"
#include "launcher/config/client_util.h"
#include "launcher/config/console.h"

namespace vantle::launcher {

namespace {

// `isForcedFailure` compares with its own copy of this text, so the two must change together.
constexpr const char* kForcedFailure = "Force failure for testing: ";

// Without a Java home the text is "", in the fingerprint as in the handshake, so the two agree.
std::string javaVersionOf(const std::optional<fylo::Path>& javaHome) {
  return javaHome ? javaHome->toString() : std::string();
}

// Closes without letting an ordinary failure out.
template <class F>
void closeQuietly(F&& close) {
  // A fatal error still leaves, and then replaces any exception that `run` was about to rethrow.
  try {
    close();
  } catch (...) {
    if (base::isFatal(std::current_exception())) throw;
  }
}

// Rethrows the exception to get at its type. The search at position 0 accepts the text only as the
// start of the message, and an exception that is no `base::Error` gives false.
bool isForcedFailure(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const base::Error& error) {
    return error.messageOrEmpty().rfind("Force failure for testing:", 0) == 0;
  } catch (...) {
    return false;
  }
}

// Writes to a stream, ignoring failures: the report of a failure has nowhere
// else to go.
void report(strevo::OutputStream& target, std::string_view text) {
  try {
    target.write(text);
    target.flush();
  } catch (const base::IOException&) {
  }
}

}  // namespace

std::int32_t VantleServerLauncher::run(const fylo::Path& daemonDir,
                                       const std::optional<fylo::Path>& javaHome,
                                       const base::LogSink& log,
                                       const client::LaunchSeams& seams) const {
  client::makeOwnerOnlyDir(daemonDir);
  // `seams.clock` is dereferenced here, so a caller with seams of its own must set it.
  client::lock::Locks locks =
      client::lock::Locks::forDirectory(daemonDir.toString(), useFileLocks, *seams.clock);
  log("launchOrConnectToServer: " + locks.toString());
  // Built field by field so that this struct's `beforeWait` replaces the one in `seams`. A field
  // added to `LaunchSeams` keeps its default here unless it is passed on too.
  const client::LaunchSeams waiting{
      .clock = seams.clock, .listenerIsOwn = seams.listenerIsOwn, .beforeWait = beforeWait};
  // The version here is the settable field, while `handshake` sends the one of `BuildInfo`:
  // setting the field changes the fingerprint only.
  const client::DaemonConfig config{vantleVersion, javaVersionOf(javaHome), jvmOpts,
                                    vantleRepositories};
  client::ServerLauncher::Launched launched = client::ServerLauncher::launchOrConnectToServer(
      locks, daemonDir, serverInitWaitMillis, [&] { return initServerFactory(daemonDir, locks); },
      [](const client::ServerLaunchResult::ServerDied& died) {
        throw api::daemon::VantleException("Server died during startup: " + died.toString());
      },
      log, /*openSocket=*/true, config, waiting);
  // The connection first, then the locks, on every way out.
  const auto closeAll = [&] {
    launched.close();
    closeQuietly([&] { locks.close(); });
  };
  std::int32_t exitCode;
  try {
    log("runWithConnection (RPC): " + launched.toString());
    if (beforeWait) beforeWait();
    exitCode = runRpc(*launched.socket(), javaHome, daemonDir, log);
    log("runWithConnection exit code: " + std::to_string(exitCode));
  } catch (...) {
    // The handler inside `closeQuietly` has ended by the time of the `throw` below, which
    // therefore rethrows the failure of the run.
    closeAll();
    throw;
  }
  closeAll();
  return exitCode;
}

std::string VantleServerLauncher::handshake(const std::optional<fylo::Path>& javaHome) const {
  const std::string javaVersion = javaVersionOf(javaHome);
  const std::map<std::string, std::string> userSpecifiedProperties = client::getUserSetProperties();
  return DaemonRpc::initializeLine(DaemonRpc::InitializeRef{
      .interactive = constants::hasConsole(),
      .clientPid = fylo::currentPid(),
      .clientVantleVersion = constants::BuildInfo::vantleVersion,
      .clientJavaVersion = javaVersion,
      .clientJvmOpts = jvmOpts,
      .args = args,
      .env = env,
      .userSpecifiedProperties = userSpecifiedProperties,
      .vantleRepositories = vantleRepositories,
  });
}

// The thread holds its own `shared_ptr` to the client, which keeps the client alive while the
// exception thrown here unwinds `runRpc`.
void VantleServerLauncher::failForTesting(const std::shared_ptr<DaemonRpc::Client>& client,
                                          const fylo::Path& daemonDir,
                                          const base::LogSink& log) const {
  // The run goes on on a thread of its own while this one fails; closing the
  // connection ends that thread's read.
  fylo::LibraryThread sender = fylo::LibraryThread::start("force-failure", [client] {
    // The failure that counts is the one thrown below, so an error of this thread, such as a read
    // cut off by the closed connection, is dropped.
    try {
      client->apply(DaemonRpc::ClientToServer::RunCommand{});
    } catch (...) {
    }
  });
  log("Force failure for testing in " + std::to_string(forceFailureForTestingMillisDelay) +
      "ms: " + daemonDir.toString());
  if (beforeWait) beforeWait();
  // This pause runs on the system clock, not on the seams' clock, so a test waits it out in real
  // time.
  base::Clock::system().sleepMillis(forceFailureForTestingMillisDelay);
  throw base::Exception(kForcedFailure + daemonDir.toString());
}

std::int32_t VantleServerLauncher::runRpc(client::Socket& connection,
                                          const std::optional<fylo::Path>& javaHome,
                                          const fylo::Path& daemonDir,
                                          const base::LogSink& log) const {
  strevo::FdOutputStream stdoutStream(fylo::Fd::borrow(1));
  strevo::FdOutputStream stderrStream(fylo::Fd::borrow(2));
  // Each target falls back by itself: with only `out` replaced, errors still go to descriptor 2.
  // The cast gives both arms one type, so that the reference binds to the stream itself.
  strevo::OutputStream& outTarget = streamsOpt && streamsOpt->out
                                        ? *streamsOpt->out
                                        : static_cast<strevo::OutputStream&>(stdoutStream);
  strevo::OutputStream& errTarget = streamsOpt && streamsOpt->err
                                        ? *streamsOpt->err
                                        : static_cast<strevo::OutputStream&>(stderrStream);
  // Declared outside the `try` because the client's callbacks refer to them and the check for
  // write failures reads them after the client is gone.
  client::ConsoleRelay outRelay(outTarget, "standard output");
  client::ConsoleRelay errRelay(errTarget, "standard error");

  // Kept apart from `exitCode` so that the catch block can tell a failed close, with the code
  // already here, from an exchange that gave no code.
  std::optional<std::int32_t> received;
  std::int32_t exitCode;
  try {
    rpc::SocketStreams streams = rpc::openSocketStreams(fylo::Fd::borrow(connection.fd()));
    std::unique_ptr<DaemonRpc::Client> client = DaemonRpc::createClient(
        handshake(javaHome), std::move(streams.reader), std::move(streams.printer),
        [&outRelay](const rpc::RpcConsole::Message& m) { outRelay.handle(m); },
        [&errRelay](const rpc::RpcConsole::Message& m) { errRelay.handle(m); },
        DaemonRpc::defaultRunSubprocessWithStreams(streamsOpt));
    // A delay of 0 counts as off, like -1.
    if (forceFailureForTestingMillisDelay < 1) {
      received = client->apply(DaemonRpc::ClientToServer::RunCommand{}).exitCode;
      client->close();
      exitCode = *received;
    } else {
      failForTesting(std::shared_ptr<DaemonRpc::Client>(std::move(client)), daemonDir, log);
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (base::isFatal(failure) || isForcedFailure(failure)) throw;
    report(errTarget, clivo::stackTraceText(failure));
    // A failed close after code 3 gives 3 and after 0 gives 0; a received -1 becomes 1, as does a
    // failure before any code came.
    exitCode = received ? (*received < 0 ? 1 : *received) : 1;
  }
  // Standard output is asked first and the loop stops at the first failure, so when both relays
  // failed only that of standard output is reported. A code such as 4 stays as it is.
  for (const client::ConsoleRelay* relay : {&outRelay, &errRelay}) {
    if (!relay->failure()) continue;
    report(errTarget, *relay->failure() + "\n");
    if (exitCode == 0) exitCode = 1;
    break;
  }
  return exitCode;
}

}  // namespace vantle::launcher
