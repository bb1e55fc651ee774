// Handles of processes known by their id: the current process, any process
// looked up by id, its liveness, its start time and its descendants, read
// from /proc. A start time in ms equals the value a JVM reports for the same
// process, because the daemon writes PID lock files with the JVM's value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fylo {

/// One process, identified by its id and the start time observed when the
/// handle was made, so that a recycled id is not mistaken for the process.
class ProcessHandle {
 public:
  /// The calling process. Never fails.
  static ProcessHandle current();

  /// The process with id `pid` when one exists (a zombie exists but is not
  /// alive); nothing when there is none or /proc cannot tell.
  static std::optional<ProcessHandle> of(std::int64_t pid);

  /// The process with id `pid` when it exists and has not ended: `of`
  /// followed by `isAlive`, from one reading of /proc.
  static std::optional<ProcessHandle> ofLive(std::int64_t pid);

  std::int64_t pid() const noexcept { return pid_; }

  /// Whether the process still exists with the same start time and has not
  /// ended (a zombie has ended). Never fails.
  bool isAlive() const;

  /// The start time in whole ms since 1970-01-01T00:00:00Z, as observed when
  /// the handle was made; nothing when the platform could not tell.
  std::optional<std::int64_t> startInstantMs() const;

  /// The direct children as they are now, in increasing order of id.
  std::vector<ProcessHandle> children() const;

  /// Every descendant as it is now (one scan of /proc): depth first, each
  /// process before its own children, siblings in increasing order of id.
  std::vector<ProcessHandle> descendants() const;

  /// Every descendant of any of `roots` as it is now (one scan of /proc),
  /// each once, roots excluded, in the order of `descendants` per root.
  static std::vector<ProcessHandle> descendantsOf(const std::vector<ProcessHandle>& roots);

  /// Sends the termination signal (SIGTERM) if the process is still alive;
  /// returns whether a signal was sent.
  bool destroy() const;

  /// Sends the kill signal (SIGKILL) if the process is still alive; returns
  /// whether a signal was sent.
  bool destroyForcibly() const;

  /// Sends the stop signal (SIGSTOP) if the process is still alive, so that
  /// it runs no further until killed or continued; returns whether a signal
  /// was sent.
  bool suspend() const;

  friend bool operator==(const ProcessHandle& a, const ProcessHandle& b) noexcept {
    return a.pid_ == b.pid_ && a.startTicks_ == b.startTicks_;
  }

 private:
  ProcessHandle(std::int64_t pid, std::int64_t startTicks) : pid_(pid), startTicks_(startTicks) {}
  bool signal(int sig) const;

  std::int64_t pid_;
  std::int64_t startTicks_;  // clock ticks after boot; -1 when unknown
};

/// The current process's id.
std::int64_t currentPid() noexcept;

/// The current process's start time in ms since the epoch, fetched once and
/// kept; nothing when the platform cannot tell.
std::optional<std::int64_t> currentStartInstantMs();

/// The kernel's boot time in whole seconds since the epoch (the "btime" of
/// /proc/stat), derived from its clocks; nothing when one reading cannot
/// tell the second (the wall clock moved across a second boundary between
/// the readings) or the clocks fail.
std::optional<std::int64_t> bootTimeSecondsFromClocks();

/// The same from /proc/stat; nothing when it cannot be read.
std::optional<std::int64_t> bootTimeSecondsFromProcStat();

}  // namespace fylo
