// The platform's part of running a child: a description of the process to
// start (argument vector, directory, environment, one redirect per stream)
// and the started child, which is waited for, reaped and signalled here.
//
// Hygiene: every descriptor the parent makes is close-on-exec, and a child
// gets exactly its three standard streams; it starts with every signal at
// its default disposition and an empty signal mask, whatever the parent has.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fsproc/fd.h"
#include "fsproc/process_handle.h"

namespace fylo {

/// What the process-start facility is told for one standard stream.
struct PlatformRedirect {
  enum class Kind {
    Pipe,       // a pipe between parent and child
    Inherit,    // the parent's own stream of the same number
    ReadFile,   // standard input read from `path`
    WriteFile,  // output written to `path`, created or emptied at start
  };
  Kind kind = Kind::Inherit;
  std::string path;

  friend bool operator==(const PlatformRedirect&, const PlatformRedirect&) = default;
};

/// A child not yet started.
struct ProcessDescription {
  std::vector<std::string> command;  // the argument vector; [0] is the program
  std::string directory;             // the working directory
  std::map<std::string, std::string> environment;
  PlatformRedirect in;
  PlatformRedirect out;
  PlatformRedirect err;
  bool mergeErrIntoOut = false;  // standard error goes where standard output goes
};

/// The parent's own environment, as it is now (`vantle::base::envMap`).
std::map<std::string, std::string> parentEnvironment();

/// A started child. The parent's ends of its pipes are handed out once each;
/// the child is reaped by the first wait or liveness test that sees it end,
/// and signals never reach a recycled process id. Thread-safe.
class StartedProcess {
 public:
  ~StartedProcess();
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  std::int64_t pid() const noexcept { return pid_; }
  /// A handle of the child as a process (for listing its descendants);
  /// nothing only when the child was gone before it could be looked at.
  const std::optional<ProcessHandle>& handle() const noexcept { return handle_; }

  /// Whether the child has not ended yet.
  bool isAlive();
  /// Waits at most `timeoutMs` ms (-1: without limit; 0 or less: not at
  /// all); returns whether the child has ended.
  bool waitFor(std::int64_t timeoutMs);
  /// The exit code once ended: the exit status, or 128 plus the number of
  /// the signal that ended it.
  std::optional<std::int32_t> exitCode();
  /// Sends `signal` unless the child has already been reaped.
  void sendSignal(int signal);

  /// The parent's end of the pipe of stream 0, 1 or 2, owned by the caller;
  /// empty when that stream is no pipe or the end was taken already.
  Fd takeParentEnd(int stream) noexcept;

 private:
  friend std::unique_ptr<StartedProcess> startProcess(const ProcessDescription&);
  StartedProcess(std::int64_t pid, Fd pidfd, Fd parentEnds[3]);
  bool reapIfEnded();  // under mutex_

  std::int64_t pid_;
  Fd pidfd_;  // empty when the kernel offers none: waits then poll every 1 ms
  std::optional<ProcessHandle> handle_;
  std::mutex mutex_;
  std::optional<std::int32_t> exitCode_;
  Fd parentEnds_[3];
};

/// Starts the child. Throws `IOException` "Cannot run program "P" (in
/// directory "D"): error=N, REASON" when the program cannot be run or the
/// directory cannot be entered; a redirect file that cannot be opened raises
/// the file-system error of its kind; an empty command raises
/// `IndexOutOfBoundsException`; a NUL inside an argument, an environment
/// name or value raises `IOException` / `IllegalArgumentException`. Nothing
/// is left open or running on failure.
std::unique_ptr<StartedProcess> startProcess(const ProcessDescription& description);

/// Makes the calling process ignore SIGPIPE, so that writing to a closed
/// pipe or socket fails with EPIPE instead of ending it. The launcher's main
/// calls it first; children still start with the default disposition.
void ignoreSigpipe() noexcept;

/// Blocks SIGPIPE in the calling thread only, so that its writes to a closed
/// pipe fail with EPIPE whatever the process's disposition (pump threads).
void blockSigpipeInThisThread() noexcept;

}  // namespace fylo
