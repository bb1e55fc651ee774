// Children of the daemonclient test binary: the binary re-run in a role that
// holds a lock, tries one, or listens on a port, so that tests meet a lock or
// a socket of another process (and, as root, of another user).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fsproc/sub_process.h"

namespace vantle::client::testing {

/// One child in a role. It reports on its standard output and ends when its
/// standard input is closed (`finish`) or the value is dropped.
class Child {
 public:
  Child(const std::string& role, const std::vector<std::string>& args);
  /// Any command, with the same pipes.
  explicit Child(const std::vector<std::string>& command);
  ~Child();
  Child(Child&& other) noexcept : process_(std::move(other.process_)), finished_(other.finished_) {
    other.finished_ = true;
  }

  /// The next line the child writes, without its line end; "" at its end.
  std::string readLine();
  /// Closes the child's input and waits for it; returns its exit code.
  int finish();
  std::int64_t pid() const noexcept { return process_.pid(); }

 private:
  fylo::SubProcess process_;
  bool finished_ = false;
};

/// Starts a daemon of the test binary (role "daemon") for `dir` with the
/// lock kind "file" or "pid", its output going to `dir`'s stdout and stderr.
/// It exits when `dir`/processId is deleted; `extra` ("die") picks a fault.
fylo::SubProcess startDaemon(const std::string& kind, const std::string& dir,
                             const std::vector<std::string>& extra = {});

/// The test daemon's jar, or "" when this build has none.
std::string testDaemonJar();

/// A child of the test binary that holds the lock of kind "file" or "pid" on
/// `path` once it has reported "locked".
Child holdLock(const std::string& kind, const std::string& path);

}  // namespace vantle::client::testing
