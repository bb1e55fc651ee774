/*
 * Reads and sets file times, lists and deletes directories, and holds a lock between processes,
 * all through direct system calls. Listing and tree removal share one helper that reads names from
 * an already open directory. Removal walks down by descriptor, each step relative to its parent,
 * and deletes a directory once its list of names is used up. The lock's constructor repeats until
 * the file it locked is still the one at the path, which pairs with the unlink in its destructor.
 * Most failures are thrown with errno and the path.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "resolver/arc_files.h"

namespace vantle::resolver {

std::optional<FileMTime> modificationTime(const std::string& path) {
  struct stat st {};
  // Any stat failure gives nothing, a denied permission as well as a missing path.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileMTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void setModificationTime(const std::string& path, FileMTime time) {
  // The first entry is the access time, which UTIME_OMIT leaves as it is.
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.sec), time.nsec}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) base::throwFileError(errno, path);
}

namespace {

// closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
// dirFd stays open for the caller. The duplicate shares its read position with dirFd, hence the
// rewind before reading.
std::vector<std::string> namesIn(int dirFd, const std::string& path) {
  int fd = ::dup(dirFd);
  if (fd < 0) base::throwFileError(errno, path);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // close may overwrite errno, so the reason is saved first.
    int err = errno;
    ::close(fd);
    base::throwFileError(err, path);
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// O_NOFOLLOW makes the open fail on a symbolic link, so a directory swapped for a link is not
// entered. listDirectory leaves the flag out and does follow links.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

std::vector<std::string> listDirectory(const std::string& path) {
  fylo::Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) base::throwFileError(errno, path);
  return namesIn(fd.get(), path);
}

void removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    base::throwFileError(errno, path);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) base::throwFileError(errno, path);
    return;
  }
  // An explicit stack of open directories: archives may nest deeply.
  struct Level {
    fylo::Fd fd;
    std::string path;
    std::vector<std::string> names;
  };
  std::vector<Level> stack;
  auto enter = [&](int parentFd, const std::string& name, const std::string& full) {
    fylo::Fd fd(::openat(parentFd, name.c_str(), kDirFlags));
    if (!fd.valid()) base::throwFileError(errno, full);
    ::fchmod(fd.get(), 0700);  // read-only directories would keep their entries
    std::vector<std::string> names = namesIn(fd.get(), full);
    stack.push_back({std::move(fd), full, std::move(names)});
  };
  enter(AT_FDCWD, path, path);
  while (!stack.empty()) {
    // This reference is good only until enter is called or the level is popped, since a push may
    // move the levels in memory.
    Level& top = stack.back();
    if (top.names.empty()) {
      // Copied because the pop destroys the level that owns the path.
      std::string done = top.path;
      stack.pop_back();
      int parent = stack.empty() ? AT_FDCWD : stack.back().fd.get();
      // The root is removed by the path as given. A deeper level is removed by its last part,
      // relative to its parent's descriptor: "t/d" becomes "d".
      std::string name = stack.empty() ? path : done.substr(done.rfind('/') + 1);
      if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) base::throwFileError(errno, done);
      continue;
    }
    std::string name = std::move(top.names.back());
    top.names.pop_back();
    std::string full = top.path + "/" + name;
    struct stat est {};
    if (::fstatat(top.fd.get(), name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) {
      base::throwFileError(errno, full);
    }
    if (S_ISDIR(est.st_mode)) {
      int parentFd = top.fd.get();
      enter(parentFd, name, full);
    } else if (::unlinkat(top.fd.get(), name.c_str(), 0) != 0) {
      base::throwFileError(errno, full);
    }
  }
}

PathLock::PathLock(std::string path, bool removeOnRelease)
    : path_(std::move(path)), removeOnRelease_(removeOnRelease) {
  while (true) {
    fd_ = fylo::Fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd_.valid()) base::throwFileError(errno, path_);
    // Zeroed start and length mean the whole file, and open-file-description locks require l_pid
    // to be zero.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int r;
    do {
      r = ::fcntl(fd_.get(), F_OFD_SETLKW, &lock);
    } while (r != 0 && errno == EINTR);
    if (r != 0) base::throwFileError(errno, path_);
    // The holder before us may have removed the file it locked; then our
    // lock is on a file no one else will see, so take the new one.
    struct stat held {
    }, now{};
    // Inode and device together identify a file. If they differ, or the path is gone, the next
    // round opens the path again and creates the file if needed.
    if (::fstat(fd_.get(), &held) == 0 && ::stat(path_.c_str(), &now) == 0 &&
        held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
      return;
    }
  }
}

PathLock::~PathLock() {
  // Members are destroyed after this body, so the unlink happens while fd_ still holds the lock. A
  // waiter that then gets the lock sees that the path has changed and tries again.
  if (removeOnRelease_) ::unlink(path_.c_str());
}

}  // namespace vantle::resolver
