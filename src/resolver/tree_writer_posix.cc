/*
 * Writes archive entries below one root descriptor with the *at system calls, so that a name is
 * resolved against an open directory instead of a full path. The entry methods walk down from the
 * root through openDir, one step at a time, make missing parents, and then act on the last name
 * inside its parent. makeDir only records the wanted mode; finish applies the recorded modes, so
 * it has to run after the last entry.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "resolver/tree_writer.h"

namespace vantle::resolver {
namespace {

// Closes a descriptor at scope end; close failures of read-only directory
// descriptors carry no information worth raising.
struct ScopedFd {
  int fd;
  explicit ScopedFd(int f) : fd(f) {}
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
};

std::string joined(const std::string& root, const TreeWriter::Steps& path, std::size_t count) {
  std::string out = root;
  for (std::size_t i = 0; i < count && i < path.size(); ++i) out += "/" + path[i];
  return out;
}

// O_NOFOLLOW guards only the last component of a path, which is why openDir opens one step per
// call.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes a file or link in the way of a new entry; a directory stays and
// makes the creation fail.
void clearName(int dirFd, const std::string& name) {
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
    unlinkat(dirFd, name.c_str(), 0);
  }
}

}  // namespace

TreeWriter::TreeWriter(std::string root) : root_(std::move(root)) {
  rootFd_ = ::open(root_.c_str(), kDirFlags);
  if (rootFd_ < 0) base::throwFileError(errno, root_);
}

TreeWriter::~TreeWriter() { ::close(rootFd_); }

void TreeWriter::fail(int err, const Steps& path) const {
  base::throwFileError(err, joined(root_, path, path.size()));
}

int TreeWriter::openDir(const Steps& path, std::size_t count, bool create) {
  // The loop closes each descriptor it leaves behind, so it starts from a copy and rootFd_ stays
  // open; with a count of 0 the caller still gets a descriptor of its own to close.
  int fd = ::dup(rootFd_);
  if (fd < 0) fail(errno, path);
  for (std::size_t i = 0; i < count; ++i) {
    const char* step = path[i].c_str();
    int next = ::openat(fd, step, kDirFlags);
    if (next < 0 && errno == ENOENT && create) {
      // Mode 0700 lets later entries be written inside until finish runs. EEXIST is accepted
      // because the openat below checks what is there.
      if (::mkdirat(fd, step, 0700) != 0 && errno != EEXIST) {
        // Saved first, since close may change errno.
        int err = errno;
        ::close(fd);
        base::throwFileError(err, joined(root_, path, i + 1));
      }
      next = ::openat(fd, step, kDirFlags);
    }
    if (next < 0) {
      // ELOOP: the step is a symbolic link, which is never followed.
      int err = errno;
      ::close(fd);
      base::throwFileError(err, joined(root_, path, i + 1));
    }
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Needs at least one step: with an empty path, size() - 1 would wrap around.
int TreeWriter::openParent(const Steps& path) { return openDir(path, path.size() - 1, true); }

void TreeWriter::makeDir(const Steps& path, std::uint32_t mode) {
  ScopedFd dir(openDir(path, path.size(), true));
  dirModes_.push_back({path, mode});
}

void TreeWriter::writeFile(const Steps& path, const FileSpec& spec, const Producer& produce) {
  ScopedFd parent(openParent(path));
  const std::string& name = path.back();
  clearName(parent.fd, name);
  // O_EXCL makes a new file, so other hard links to a replaced file keep their content.
  ScopedFd file(::openat(parent.fd, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) fail(errno, path);
  std::int64_t end = 0;
  produce([&](std::int64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(file.fd, p + done, size - done,
                           static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno, path);
      done += static_cast<std::size_t>(n);
    }
    // Blocks may come in any order, so the highest end counts: 10 bytes at 0 and 10 at 100 give
    // 110, and a spec.size of 4096 then makes ftruncate extend the file.
    end = std::max(end, offset + static_cast<std::int64_t>(size));
  });
  // A sparse file's hole at the end still counts towards its length.
  if (end < spec.size && ::ftruncate(file.fd, static_cast<off_t>(spec.size)) != 0) {
    fail(errno, path);
  }
  // Unlike the mode given to openat, this one is not cut by the umask.
  if (::fchmod(file.fd, static_cast<mode_t>(spec.mode & 07777)) != 0) fail(errno, path);
  if (spec.mtime.set) {
    // The access time is left alone; the modification time is set after the last write, which
    // would otherwise overwrite it.
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(spec.mtime.sec), spec.mtime.nsec}};
    if (::futimens(file.fd, times) != 0) fail(errno, path);
  }
  // The descriptor leaves the guard before close, so it is not closed twice, and a write error
  // reported only at close still surfaces.
  int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) fail(errno, path);
}

void TreeWriter::symlink(const Steps& path, const std::string& target) {
  ScopedFd parent(openParent(path));
  clearName(parent.fd, path.back());
  if (::symlinkat(target.c_str(), parent.fd, path.back().c_str()) != 0) fail(errno, path);
}

void TreeWriter::hardlink(const Steps& path, const Steps& target) {
  ScopedFd from(openParent(target));
  ScopedFd parent(openParent(path));
  clearName(parent.fd, path.back());
  if (::linkat(from.fd, target.back().c_str(), parent.fd, path.back().c_str(), 0) != 0) {
    fail(errno, path);
  }
}

void TreeWriter::finish() {
  // A path of two steps such as a/b gets its mode before a, whose final mode could bar the walk to
  // a/b. Being stable, the sort lets the later of two modes for one directory win.
  std::stable_sort(dirModes_.begin(), dirModes_.end(), [](const DirMode& a, const DirMode& b) {
    return a.path.size() > b.path.size();
  });
  for (const DirMode& d : dirModes_) {
    ScopedFd dir(openDir(d.path, d.path.size(), false));
    if (::fchmod(dir.fd, static_cast<mode_t>(d.mode & 07777)) != 0) fail(errno, d.path);
  }
  dirModes_.clear();
}

}  // namespace vantle::resolver
