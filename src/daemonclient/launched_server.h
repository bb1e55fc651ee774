// What launch-or-connect finds or starts: the daemon (`LaunchedServer`), the
// captured output of a daemon that ended before it was ready
// (`ServerLaunchOutputs`) and the outcome of one check of the daemon lock
// (`ServerLaunchResult`). Their text forms appear in log lines and errors.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "fsproc/path.h"
#include "fsproc/process_handle.h"

namespace vantle::client {

/// A daemon that was started or found.
class LaunchedServer {
 public:
  /// A daemon with an operating-system process; shows as "OsProcess(4711)".
  struct OsProcess {
    fylo::ProcessHandle process;
  };
  /// A daemon without a process of its own (a negative `processId`); its
  /// liveness is never tested.
  struct TestStub {};

  LaunchedServer(OsProcess v) : value_(std::move(v)) {}  // NOLINT: implicit
  LaunchedServer(TestStub v) : value_(v) {}              // NOLINT: implicit

  const std::variant<OsProcess, TestStub>& value() const noexcept { return value_; }
  /// Whether the daemon's process still runs (a stub: always).
  bool isAlive() const;
  /// "OsProcess(4711)" or "TestStub".
  std::string toString() const;

 private:
  std::variant<OsProcess, TestStub> value_;
};

/// The captured output of a daemon that ended before taking its lock; a
/// file that is missing or empty is absent.
struct ServerLaunchOutputs {
  std::optional<std::string> stdout;
  std::optional<std::string> stderr;

  /// "Daemon stdout:\n\n<text>\n\n" or "No daemon stdout\n\n", then the
  /// same for standard error.
  std::string debugString() const;
  /// "ServerLaunchOutputs{" + debugString() + "}".
  std::string toString() const;
};

/// The outcome of one check of the daemon lock.
struct ServerLaunchResult {
  /// A daemon was started here and has taken the daemon lock.
  struct Success {
    LaunchedServer server;
  };
  /// A daemon held the daemon lock already.
  struct AlreadyRunning {
    LaunchedServer server;
  };
  /// The daemon started here ended before taking the daemon lock.
  struct ServerDied {
    LaunchedServer server;
    ServerLaunchOutputs outputs;
    /// "ServerDied(OsProcess(4711),ServerLaunchOutputs{...})".
    std::string toString() const;
  };
  std::variant<Success, AlreadyRunning, ServerDied> value;
};

}  // namespace vantle::client
