// PID locks, for filesystems that offer no file locking: the lock is the lock
// file itself, holding "pid:startMillis" of its holder (the process id and
// its start time in ms since the epoch, as a JVM reports it, because the
// daemon writes these files too). A file whose process is gone, or whose id
// now belongs to a process with another start time, is stale and replaced.
//
// Creation is atomic and complete: the content goes to a file that no name
// reaches first (an anonymous file where the filesystem has them, else a
// temporary file of this process), which is then linked to the lock name, so
// no other launcher ever reads a half-written lock and takes it as stale. A stale file
// is replaced only after it has been moved aside and found to hold the very
// content that was judged stale; a lock that another process took in the
// meantime is put back. What remains is the window between two processes
// that both judged the same file stale, which this narrows but cannot close.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "daemonclient/lock.h"
#include "fsproc/path.h"

namespace vantle::client::lock {

/// A lock of the PID kind over the file `lockPath`.
class PidLock final : public Lock {
 public:
  /// The holder read from a lock file.
  struct LockInfo {
    std::int64_t pid;
    std::int64_t timestamp;  // the holder's start time, ms since the epoch
    friend bool operator==(const LockInfo&, const LockInfo&) = default;
  };

  /// Touches no file. `clock` paces `lock`'s retries.
  explicit PidLock(fylo::Path lockPath, base::Clock& clock = base::Clock::system());

  const fylo::Path& lockPath() const noexcept { return lockPath_; }
  /// The current process's id, taken when the object was built.
  std::int64_t pid() const noexcept { return pid_; }

  /// A PID lock keeps nothing open: nothing to do.
  void close() override {}
  void remove() override {}
  /// `tryLock` every 1 ms until it holds; no time limit.
  std::unique_ptr<Locked> lock() override;
  /// True exactly when the lock file has no valid holder; only reads.
  bool probe() override;
  std::optional<fylo::ProcessHandle> probedHolder() const override { return probedHolder_; }
  /// One attempt; throws `IllegalStateException` when the current process's
  /// start time is unknown, and failures to create the file other than
  /// another process creating it first.
  std::unique_ptr<TryLocked> tryLock() override;
  std::string toString() const override;

  /// "pid:startMillis" of this process.
  std::string createLockContent() const;
  /// The holder named by the file, or nothing (no file, unreadable,
  /// malformed).
  std::optional<LockInfo> readLockInfo() const;
  /// Whether a holder was read and its process is alive with that start
  /// time (or one whose start time the platform cannot tell).
  bool isLockValid() const;

  /// The holder a lock file's text names: "pid:timestamp" with white space
  /// around it ignored and further ":" pieces ignored; nothing otherwise.
  static std::optional<LockInfo> parseLockInfo(std::string_view text);
  /// Whether `info` names a live process with that start time; a live
  /// process whose start time cannot be told counts as holding.
  static bool isHeldByLiveProcess(const LockInfo& info);
  /// That process, when it holds the lock so; nothing otherwise.
  static std::optional<fylo::ProcessHandle> liveHolder(const LockInfo& info);

 private:
  /// Moves the stale file that held `staleText` (nothing: unreadable) out
  /// of the way; false when another process got in between.
  bool replaceStale(const std::optional<std::string>& staleText);

  fylo::Path lockPath_;
  std::int64_t pid_;
  base::Clock& clock_;
  std::optional<fylo::ProcessHandle> probedHolder_;
};

/// The handle of one PID-lock attempt.
class PidTryLocked final : public TryLocked {
 public:
  PidTryLocked(std::optional<fylo::Path> lockPath, std::string ownContent, bool locked)
      : lockPath_(std::move(lockPath)), ownContent_(std::move(ownContent)), locked_(locked) {}

  const std::optional<fylo::Path>& lockPath() const noexcept { return lockPath_; }
  const std::string& ownContent() const noexcept { return ownContent_; }
  bool isLocked() const override { return locked_; }
  /// When locked: removes the lock file if it still holds `ownContent`; a
  /// file that another holder wrote since stays. Never fails on I/O errors.
  void release() override;

 private:
  std::optional<fylo::Path> lockPath_;
  std::string ownContent_;
  bool locked_;
};

}  // namespace vantle::client::lock
