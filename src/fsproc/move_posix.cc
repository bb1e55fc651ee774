// Moving files and directories: one rename where possible, refusing to
// replace unless asked (the refusal is the rename's own, so it holds against
// concurrent writers), and a copy-then-delete across filesystems.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/error.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "fsproc/stream.h"
#include "fsproc/transfer.h"

namespace fylo {

namespace {

using vantle::base::throwFileError;

// rename without replacing: 0, or -1 with errno. Where the filesystem cannot
// refuse by itself, the existence test comes first (the best it offers).
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

// Removes what lies at `to` so that a move may take its place.
void clearTarget(const std::string& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) != 0) return;
  const int rc = S_ISDIR(st.st_mode) ? ::rmdir(to.c_str()) : ::unlink(to.c_str());
  if (rc == 0 || errno == ENOENT) return;
  if (errno == EEXIST || errno == ENOTEMPTY) throw vantle::base::DirectoryNotEmptyException(to);
  throwFileError(errno, to);
}

bool isEmptyDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) throwFileError(errno, dir);
  bool empty = true;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

int openOrThrow(const std::string& file, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwFileError(errno, file);
  return fd;
}

// Copies a regular file's bytes, permissions and times to a new file.
void copyFile(const std::string& from, const std::string& to, const struct stat& st) {
  strevo::FdInputStream in{Fd(openOrThrow(from, O_RDONLY))};
  strevo::FdOutputStream out{Fd(openOrThrow(to, O_WRONLY | O_CREAT | O_EXCL, 0600))};
  try {
    strevo::Internal::transfer(in, out);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.fd(), st.st_mode & 07777) != 0 || ::futimens(out.fd(), times) != 0) {
      throwFileError(errno, to);
    }
    out.close();
  } catch (...) {
    ::unlink(to.c_str());
    throw;
  }
}

// A move across filesystems: recreate `from` at `to`, then delete `from`.
// Directories move only when empty, as a rename would not carry their tree.
void moveAcross(const std::string& from, const std::string& to, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    if (!isEmptyDir(from)) throw vantle::base::DirectoryNotEmptyException(from);
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) throwFileError(errno, to);
  } else if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) throwFileError(errno, from);
    target.resize(static_cast<std::size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) throwFileError(errno, to);
  } else if (S_ISREG(st.st_mode)) {
    copyFile(from, to, st);
  } else {
    throwFileError(EXDEV, from, to);
  }
  const int rc = S_ISDIR(st.st_mode) ? ::rmdir(from.c_str()) : ::unlink(from.c_str());
  if (rc != 0) {
    const int err = errno;
    (void)(S_ISDIR(st.st_mode) ? ::rmdir(to.c_str()) : ::unlink(to.c_str()));
    throwFileError(err, from);
  }
}

void moveAtomically(const std::string& from, const std::string& to, bool overwrite) {
  const int rc = overwrite ? ::rename(from.c_str(), to.c_str()) : renameNoReplace(from, to);
  if (rc == 0) return;
  const int err = errno;
  if (err == EXDEV) {
    throw vantle::base::AtomicMoveNotSupportedException(from, to, std::strerror(err));
  }
  if (err == EEXIST && !overwrite) throw vantle::base::FileAlreadyExistsException(to);
  throwFileError(err, from, to);
}

}  // namespace

void Move::operator()(const Path& from, const Path& to, bool overwrite, bool atomic,
                      bool createParents) const {
  if (createParents && to.segmentCount() > 0) makeDir.all(to / up, true);
  if (to.startsWith(from)) {
    throw vantle::base::requirementFailed("Can't move a directory into itself: " + to.toString() +
                                          " is inside " + from.toString());
  }
  checker().value()->onWrite(from);
  checker().value()->onWrite(to);
  const std::string source = from.toString();
  const std::string target = to.toString();
  if (atomic) return moveAtomically(source, target, overwrite);

  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) throwFileError(errno, source);
  if (overwrite) clearTarget(target);
  const int rc =
      overwrite ? ::rename(source.c_str(), target.c_str()) : renameNoReplace(source, target);
  if (rc == 0) return;
  const int err = errno;
  if (err == EXDEV) return moveAcross(source, target, st);
  if (err == EEXIST && !overwrite) throw vantle::base::FileAlreadyExistsException(target);
  throwFileError(err, source, target);
}

}  // namespace fylo
