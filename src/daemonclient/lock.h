// The two inter-process locks of a daemon directory, as one abstract lock with
// two kinds (file locks in file_lock.h, PID locks in pid_lock.h). The launcher
// lock keeps launchers apart while one of them finds or starts the daemon; the
// daemon lock is held by a running daemon for its whole life and only tested
// by launchers. Neither kind is re-entrant.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fsproc/process_handle.h"

namespace vantle::client::lock {

/// A held lock. Releasing gives it up; releasing twice is harmless. Dropping
/// a handle does not release it (nothing in the launcher closes handles: the
/// lock object's `close` or the process's end does).
class Locked {
 public:
  virtual ~Locked() = default;
  /// Gives the lock up. File kind: fails with `ClosedChannelException` once
  /// the lock's file was closed. PID kind: never fails on I/O errors.
  virtual void release() = 0;
  /// The same as `release`.
  void close() { release(); }
};

/// The result of one attempt that never waits: a `Locked` that may hold
/// nothing.
class TryLocked : public Locked {
 public:
  /// Whether the attempt obtained the lock.
  virtual bool isLocked() const = 0;
};

/// One lock bound to one file of a daemon directory.
class Lock {
 public:
  virtual ~Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  /// Lets go of what the lock object keeps open (file kind: the file, which
  /// also drops a lock taken through it). Errors of closing reach the caller.
  virtual void close() = 0;
  /// The kind's clean-up at the end of a daemon run (the lock's `delete`,
  /// a keyword in C++); removes no file.
  virtual void remove() = 0;
  /// Waits, without time limit, until this process holds the lock.
  virtual std::unique_ptr<Locked> lock() = 0;
  /// True when the lock is free at this moment; leaves nothing held.
  virtual bool probe();
  /// The live process that the last `probe` found holding the lock, when
  /// the kind can tell (the PID kind); nothing otherwise.
  virtual std::optional<fylo::ProcessHandle> probedHolder() const { return std::nullopt; }
  /// One attempt that never waits.
  virtual std::unique_ptr<TryLocked> tryLock() = 0;

  /// `tryLock`'s handle when it obtained the lock, else nothing.
  std::unique_ptr<TryLocked> tryLockOption();

  /// "FileLock{@1f, path='/d/launcherLock'}" or "PidLock{@20, path='...'}".
  virtual std::string toString() const = 0;

  /// A number that stays the same for this object and tells lock objects
  /// apart (shown in lower-case hexadecimal in the text forms).
  std::uint64_t identity() const noexcept { return identity_; }

 protected:
  Lock();

 private:
  std::uint64_t identity_;
};

/// The identity numbers of lock objects and lock pairs: distinct per object
/// for the life of the process.
std::uint64_t nextIdentity() noexcept;
/// `value` in lower-case hexadecimal without leading zeros.
std::string toHex(std::uint64_t value);

}  // namespace vantle::client::lock
