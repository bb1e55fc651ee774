// The file-system calls of the archive cache beyond those of local_files.h,
// with the system calls kept in arc_files_posix.cc: exact modification times (a directory's time is
// set to its archive's, to the nanosecond, so that JVM tools comparing either way see them equal),
// listing, removing whole trees (read-only directories included) and the inter-process lock of an
// extraction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fsproc/fd.h"

namespace vantle::resolver {

/// A modification time.
struct FileMTime {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  std::int64_t millis() const noexcept { return sec * 1000 + nsec / 1000000; }
  friend bool operator==(const FileMTime&, const FileMTime&) = default;
};

/// The time of a path, links followed; nothing when it does not exist.
std::optional<FileMTime> modificationTime(const std::string& path);
/// Sets the time of a path (links followed); failures throw the file error.
void setModificationTime(const std::string& path, FileMTime time);
/// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path);
/// Removes a file, link or whole directory tree, never following links and
/// making read-only directories writable first; a missing path is fine.
void removeTree(const std::string& path);

/// An exclusive lock on a lock file, as an open-file-description fcntl lock
/// over the whole file: it excludes other processes (JVM tools take POSIX
/// fcntl locks on the same files, which conflict with these) and other
/// threads alike. The lock file is created as needed; a holder that finds
/// the file it locked removed (by the holder before it) locks the new one.
class PathLock {
 public:
  /// Waits until the lock is free. With `removeOnRelease` the lock file is
  /// removed, while still locked, on release; a lock file that other tools
  /// keep (the cache's `.structure.lock`) must stay.
  PathLock(std::string path, bool removeOnRelease);
  ~PathLock();
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

 private:
  std::string path_;
  bool removeOnRelease_;
  fylo::Fd fd_;
};

}  // namespace vantle::resolver
