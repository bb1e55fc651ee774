// The platform's basic attributes of one file (size, times, kind, identity)
// and the listing of one directory: the small file-system layer under walks
// and metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace fylo {

/// A point in time of a file's metadata: seconds and nanoseconds since the
/// epoch, UTC.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;

  friend bool operator==(const FileTime&, const FileTime&) = default;
  /// ISO 8601 in UTC, such as "2026-12-21T05:15:09.12Z": the fraction without
  /// trailing zeros, left out when zero.
  std::string toString() const;
};

/// What the platform reports about one file.
struct BasicFileAttributes {
  std::int64_t size = 0;
  FileTime lastModifiedTime;
  FileTime lastAccessTime;
  /// The birth time where the filesystem keeps one, else the last
  /// modification time.
  FileTime creationTime;
  bool isRegularFile = false;
  bool isDirectory = false;
  bool isSymbolicLink = false;
  bool isOther = false;
  /// Identity of the file (device and inode), for loop detection.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// The attributes of `path`, following a final link when `followLinks` is
/// set; the `errno` value of the failure otherwise.
[[nodiscard]] vantle::base::Result<BasicFileAttributes, int> tryReadAttributes(
    const std::string& path, bool followLinks);
/// As `tryReadAttributes`, throwing the platform's file error for the path.
BasicFileAttributes readAttributes(const std::string& path, bool followLinks);

/// An open directory listing; the entries come in the platform's order
/// without "." and "..". Closed when destroyed.
class DirectoryListing {
 public:
  /// Opens `path` for listing (following links); the `errno` value on failure.
  [[nodiscard]] static vantle::base::Result<DirectoryListing, int> open(const std::string& path);
  DirectoryListing(DirectoryListing&& other) noexcept;
  DirectoryListing& operator=(DirectoryListing&& other) noexcept;
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  ~DirectoryListing();

  /// The next entry's name, nothing at the end; the `errno` value when the
  /// platform fails to read the next entry.
  [[nodiscard]] vantle::base::Result<std::optional<std::string>, int> next();

 private:
  explicit DirectoryListing(void* dir) : dir_(dir) {}
  void* dir_;
};

}  // namespace fylo
