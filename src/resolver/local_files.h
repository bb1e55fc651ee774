// The few file-system calls the resolver makes, behind one header so that
// the system calls stay in local_files_posix.cc: tests on paths, whole-file
// reads, directory creation, times, atomic renames and fcntl locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "fsproc/fd.h"

namespace vantle::resolver {

/// An existing file (links followed) that is not a directory.
bool isExistingNonDirectory(const std::string& path);
/// Exists, links followed.
bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
/// The whole content, or nothing when the file does not exist. Other
/// failures throw `IOException` naming the path.
std::optional<std::string> readWholeFile(const std::string& path);
/// The whole content with the modification time (ms), read through one open
/// descriptor; nothing when the file does not exist.
std::optional<std::pair<std::string, std::int64_t>> readWholeFileWithTime(const std::string& path);
/// Creates the directory and its parents; existing ones are fine.
void makeDirectories(const std::string& path);
/// The parent directory of a path ("/a/b" -> "/a").
std::string parentDirectory(const std::string& path);
/// The modification time in ms since the epoch, or nothing when missing.
std::optional<std::int64_t> modifiedMillis(const std::string& path);
void setModifiedMillis(const std::string& path, std::int64_t millis);
/// The size in bytes, or nothing when missing.
std::optional<std::int64_t> fileSize(const std::string& path);
/// Creates an empty file or updates its modification time to now.
void touchFile(const std::string& path);
/// Replaces `to` by `from` atomically.
void renameFile(const std::string& from, const std::string& to);
/// Deletes a file; a missing one is fine.
void removeFile(const std::string& path);
/// Writes `content` over `path` (not atomically).
void writeWholeFile(const std::string& path, const std::string& content);
/// Opens for writing: appending when `append`, else truncating; created 0644.
fylo::Fd openForWrite(const std::string& path, bool append);
/// The absolute form of a path, against the working directory.
std::string absolutePath(const std::string& path);

/// An exclusive fcntl write lock over a whole lock file (open file
/// description locks, which conflict with the POSIX locks JVM tools take on
/// the same files). Released by `unlock` or the destructor.
class FileLock {
 public:
  /// Takes the lock, creating the file; `wait` blocks until it is free,
  /// otherwise nothing is returned when another process holds it.
  static std::optional<FileLock> acquire(const std::string& path, bool wait);
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  ~FileLock();
  /// Releases the lock and, when `deleteFile`, removes the lock file first
  /// (while still holding it, so no one locks a file about to vanish).
  void unlock(bool deleteFile);

 private:
  FileLock(fylo::Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  fylo::Fd fd_;
  std::string path_;
};

}  // namespace vantle::resolver
