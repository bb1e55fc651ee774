// File attributes through statx (for birth times) and directory listings
// through opendir/readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "fsproc/file_attributes.h"

namespace fylo {

namespace {

// The nanoseconds stay below 1000000000, so they fit in 32 bits.
FileTime fileTime(const struct statx_timestamp& t) {
  return FileTime{t.tv_sec, static_cast<std::int32_t>(t.tv_nsec)};
}

}  // namespace

vantle::base::Result<BasicFileAttributes, int> tryReadAttributes(const std::string& path,
                                                                 bool followLinks) {
  struct statx sx {};
  // Without following, a link is described itself. With following, its target is, so
  // isSymbolicLink stays false and a dangling link fails with ENOENT. AT_NO_AUTOMOUNT keeps a mere
  // query from mounting anything.
  const int flags = AT_NO_AUTOMOUNT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return errno;
  }
  BasicFileAttributes a;
  a.size = static_cast<std::int64_t>(sx.stx_size);
  a.lastModifiedTime = fileTime(sx.stx_mtime);
  a.lastAccessTime = fileTime(sx.stx_atime);
  // The returned mask tells whether the filesystem supplied a birth time; asking for one does not
  // guarantee it.
  a.creationTime = (sx.stx_mask & STATX_BTIME) ? fileTime(sx.stx_btime) : a.lastModifiedTime;
  const auto type = sx.stx_mode & S_IFMT;
  a.isRegularFile = type == S_IFREG;
  a.isDirectory = type == S_IFDIR;
  a.isSymbolicLink = type == S_IFLNK;
  // Devices, sockets and pipes end up here, so exactly one of the four flags is set.
  a.isOther = !a.isRegularFile && !a.isDirectory && !a.isSymbolicLink;
  // The major number fills the upper half and the minor the lower, so distinct pairs never
  // collide: 8 and 1 give 0x800000001.
  a.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  a.inode = sx.stx_ino;
  return a;
}

BasicFileAttributes readAttributes(const std::string& path, bool followLinks) {
  auto result = tryReadAttributes(path, followLinks);
  if (!result.ok()) vantle::base::throwFileError(result.failure(), path);
  return result.value();
}

vantle::base::Result<DirectoryListing, int> DirectoryListing::open(const std::string& path) {
  // glibc opens the descriptor close-on-exec.
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  return DirectoryListing(dir);
}

// The source is left null so that the handle is closed by one destructor only. A moved-from
// listing may be destroyed or assigned to, but next() needs an open one.
DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept : dir_(other.dir_) {
  other.dir_ = nullptr;
}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
  if (this != &other) {
    if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
    dir_ = other.dir_;
    other.dir_ = nullptr;
  }
  return *this;
}

DirectoryListing::~DirectoryListing() {
  if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
}

vantle::base::Result<std::optional<std::string>, int> DirectoryListing::next() {
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call keeps an older error from passing for a failed read.
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(dir_));
    if (entry == nullptr) {
      if (errno != 0) return errno;
      return std::optional<std::string>();
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The name is copied because a later readdir on the same directory may overwrite the entry.
    return std::optional<std::string>(entry->d_name);
  }
}

}  // namespace fylo
