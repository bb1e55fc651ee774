// File locks over fcntl open-file-description locks, and the process-wide
// table of files this process holds a lock on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "daemonclient/file_lock.h"
#include "fsproc/fd.h"

namespace vantle::client::lock {

namespace detail {

/// One opening of the lock file. A lock object replaces its channel when it
/// opens the file again, so a handle of a closed channel stays closed.
struct Channel {
  fylo::Fd fd;
  std::pair<dev_t, ino_t> key;
  bool holdsLock = false;

  bool isOpen() const noexcept { return fd.valid(); }
};

}  // namespace detail

namespace {

using detail::Channel;
using FileKey = std::pair<dev_t, ino_t>;

// The files (by device and inode) that this process holds a lock on.
struct LockTable {
  std::mutex mutex;
  std::set<FileKey> held;

  static LockTable& instance() {
    static LockTable table;
    return table;
  }
  /// Records `key` as held; false when it is held already.
  bool add(const FileKey& key) {
    std::lock_guard<std::mutex> guard(mutex);
    return held.insert(key).second;
  }
  void remove(const FileKey& key) {
    std::lock_guard<std::mutex> guard(mutex);
    held.erase(key);
  }
  bool contains(const FileKey& key) {
    std::lock_guard<std::mutex> guard(mutex);
    return held.count(key) != 0;
  }
};

// The whole file, whatever its length: a length of 0 reaches to the end of
// any file, which is also what the JVM asks for when it locks up to the
// largest position.
struct flock wholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;  // must be 0 for open-file-description locks
  return fl;
}

// One fcntl lock call, retrying EINTR; returns errno, 0 on success.
int setLock(int fd, int cmd, short type) {
  struct flock fl = wholeFile(type);
  while (::fcntl(fd, cmd, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

class FileLocked final : public TryLocked {
 public:
  explicit FileLocked(std::shared_ptr<Channel> chan) : chan_(std::move(chan)) {}

  bool isLocked() const override { return chan_ != nullptr; }

  void release() override {
    if (!chan_) return;
    if (!chan_->isOpen()) throw ClosedChannelException();
    if (chan_->holdsLock) {
      const int err = setLock(chan_->fd.get(), F_OFD_SETLK, F_UNLCK);
      if (err != 0) fylo::throwIoError("unlock failed", err);
      chan_->holdsLock = false;
      LockTable::instance().remove(chan_->key);
    }
    chan_.reset();
  }

 private:
  std::shared_ptr<Channel> chan_;  // empty: holds nothing
};

}  // namespace

FileLock::FileLock(std::string path) : path_(std::move(path)) { initializeIfNeeded(); }

FileLock::~FileLock() {
  try {
    close();
  } catch (...) {
    // A failed close in a destructor has nowhere to go; the descriptor is
    // gone either way.
  }
}

void FileLock::initializeIfNeeded() {
  if (chan_ && chan_->isOpen()) return;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) base::throwFileError(errno, path_);
  auto chan = std::make_shared<Channel>();
  chan->fd = fylo::Fd(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fylo::throwIoError("fstat failed", errno);
  chan->key = {st.st_dev, st.st_ino};
  chan_ = std::move(chan);
}

void FileLock::close() {
  if (!chan_ || !chan_->isOpen()) return;
  // Closing the only descriptor of the description drops its lock.
  if (chan_->holdsLock) {
    chan_->holdsLock = false;
    LockTable::instance().remove(chan_->key);
  }
  chan_->fd.close();
}

std::unique_ptr<Locked> FileLock::lock() {
  initializeIfNeeded();
  if (!LockTable::instance().add(chan_->key)) throw OverlappingFileLockException();
  const int err = setLock(chan_->fd.get(), F_OFD_SETLKW, F_WRLCK);
  if (err != 0) {
    LockTable::instance().remove(chan_->key);
    fylo::throwIoError("lock failed", err);
  }
  chan_->holdsLock = true;
  return std::make_unique<FileLocked>(chan_);
}

std::unique_ptr<TryLocked> FileLock::tryLock() {
  initializeIfNeeded();
  if (!LockTable::instance().add(chan_->key)) return std::make_unique<FileLocked>(nullptr);
  const int err = setLock(chan_->fd.get(), F_OFD_SETLK, F_WRLCK);
  if (err != 0) {
    LockTable::instance().remove(chan_->key);
    if (err == EAGAIN || err == EACCES) return std::make_unique<FileLocked>(nullptr);
    fylo::throwIoError("lock failed", err);
  }
  chan_->holdsLock = true;
  return std::make_unique<FileLocked>(chan_);
}

bool FileLock::probe() {
  initializeIfNeeded();
  if (LockTable::instance().contains(chan_->key)) return false;
  // The kernel reports a conflicting lock of another description (of any
  // process) and changes nothing.
  struct flock fl = wholeFile(F_WRLCK);
  while (::fcntl(chan_->fd.get(), F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) fylo::throwIoError("lock test failed", errno);
  }
  return fl.l_type == F_UNLCK;
}

std::string FileLock::toString() const {
  return "FileLock{@" + toHex(identity()) + ", path='" + path_ + "'}";
}

}  // namespace vantle::client::lock
