// File locks: an exclusive lock of the operating system over the whole lock
// file. They are open-file-description locks (F_OFD_SETLK / F_OFD_SETLKW),
// never flock: those conflict with the record locks that a JVM's FileChannel
// takes on the same file, and, unlike classic record locks, closing some
// other descriptor of the file does not drop them. The kernel drops the lock
// when the holder ends, so a dead holder needs no clean-up.
//
// Two locks of one file inside one process would conflict with each other
// (each open has its own description), so, as the JVM does, a process-wide
// table refuses a second lock of a file that this process already holds:
// `tryLock` answers not locked and `lock` fails with the overlapping-lock
// error, instead of waiting on itself forever.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "daemonclient/lock.h"

namespace vantle::client::lock {

/// A lock that this process already holds on the same file, through any
/// lock object.
VANTLE_ERROR_KIND(OverlappingFileLockException, base::IllegalStateException,
                  "java.nio.channels.OverlappingFileLockException");
/// An operation on a lock whose file was closed.
VANTLE_ERROR_KIND(ClosedChannelException, base::IOException,
                  "java.nio.channels.ClosedChannelException");

namespace detail {
struct Channel;
}

/// A lock of the file kind over the file `path`.
class FileLock final : public Lock {
 public:
  /// Opens `path` for reading and writing, creating it empty when missing.
  /// A file that cannot be opened throws its file error.
  explicit FileLock(std::string path);
  ~FileLock() override;

  const std::string& path() const noexcept { return path_; }

  /// Closes the file; this drops a lock taken through it. The next `lock`
  /// or `tryLock` opens the file again.
  void close() override;
  /// The same as `close`; the file stays.
  void remove() override { close(); }
  /// Waits while another process holds the lock. Throws
  /// `OverlappingFileLockException` when this process holds it already, and
  /// the platform's errors.
  std::unique_ptr<Locked> lock() override;
  /// One attempt: not locked while another process, or this one, holds the
  /// lock; other failures are thrown.
  std::unique_ptr<TryLocked> tryLock() override;
  /// Whether the lock is free now, as a `tryLock` released at once would
  /// answer, but without taking it: a daemon that makes its one attempt
  /// while a launcher polls must never find the lock held by the poll.
  bool probe() override;
  std::string toString() const override;

 private:
  /// Opens the file when it is not open (at construction, and after close).
  void initializeIfNeeded();

  std::string path_;
  std::shared_ptr<detail::Channel> chan_;
};

}  // namespace vantle::client::lock
