#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "base/whole_file.h"
#include "daemonclient/file_ops.h"
#include "fsproc/fd.h"
#include "fsproc/files.h"

namespace vantle::client {

namespace {

// Opens for writing with `flags`; the file is made 0600 whether it is new or
// not (an older launcher may have left it readable by others).
fylo::Fd openOwnerOnly(const fylo::Path& file, int flags) {
  const std::string name = file.toString();
  const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | flags, 0600);
  if (fd < 0) base::throwFileError(errno, name);
  fylo::Fd owned(fd);
  if (::fchmod(fd, 0600) != 0) base::throwFileError(errno, name);
  return owned;
}

}  // namespace

void makeOwnerOnlyDir(const fylo::Path& dir) {
  const std::string name = dir.toString();
  struct stat st {};
  const bool found = ::lstat(name.c_str(), &st) == 0;
  if (found && S_ISDIR(st.st_mode)) {
    // A directory of this user made earlier with the default mode (by an
    // older launcher, or as the parent of `sandbox`) is closed to others; a
    // directory of someone else is left as it is.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
      ::chmod(name.c_str(), st.st_mode & 0700);
    }
    return;
  }
  // A link to a directory is left as it is.
  if (found && S_ISLNK(st.st_mode) && fylo::isDir(dir)) return;
  if (dir.lastOpt()) fylo::makeDir.all(fylo::Path(name + "/.."));
  if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) base::throwFileError(errno, name);
  // Another launcher may have made it in between, or something else is there.
  fylo::makeDir.all(dir);
}

void writeOwnerOnlyFile(const fylo::Path& file, std::string_view content) {
  fylo::Fd fd = openOwnerOnly(file, O_CREAT | O_TRUNC);
  fylo::writeAll(fd.get(), content.data(), content.size());
  fd.close();
}

void emptyOwnerOnlyFile(const fylo::Path& file) {
  fylo::Fd fd = openOwnerOnly(file, O_CREAT | O_TRUNC);
  fd.close();
}

namespace detail {

LinkResult linkFile(const fylo::Path& existing, const fylo::Path& name) {
  const std::string from = existing.toString();
  const std::string to = name.toString();
  if (::link(from.c_str(), to.c_str()) == 0) return LinkResult::Linked;
  const int err = errno;
  if (err == EEXIST) return LinkResult::Exists;
  if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) {
    return LinkResult::Unsupported;
  }
  base::throwFileError(err, to, from);
}

std::optional<fylo::Fd> writeAnonymousFile(const fylo::Path& dir, std::string_view content) {
  const std::string name = dir.toString();
  fylo::Fd fd(::open(name.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  // 0600 whatever the process's umask takes away, as the named way makes it.
  if (!fd.valid() || ::fchmod(fd.get(), 0600) != 0) return std::nullopt;
  try {
    fylo::writeAll(fd.get(), content.data(), content.size());
  } catch (const base::IOException&) {
    return std::nullopt;
  }
  return fd;
}

std::optional<LinkResult> linkAnonymousFile(const fylo::Fd& file, const fylo::Path& name) {
  // Formatted by hand: the C library's formatted printing would be the only
  // user of its large printing code on the warm road.
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  const std::string to = name.toString();
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return LinkResult::Linked;
  }
  if (errno == EEXIST) return LinkResult::Exists;
  return std::nullopt;
}

std::optional<std::string> readIfReadable(const fylo::Path& file) {
  const std::optional<std::string> bytes = base::readWholeFile(file.toString().c_str());
  if (!bytes) return std::nullopt;
  return base::decodeUtf8Lossy(*bytes);
}

void unlinkQuietly(const fylo::Path& file) { ::unlink(file.toString().c_str()); }

bool renameIfExists(const fylo::Path& from, const fylo::Path& to) {
  const std::string a = from.toString();
  const std::string b = to.toString();
  if (::rename(a.c_str(), b.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  base::throwFileError(errno, a, b);
}

bool createExclusive(const fylo::Path& file, std::string_view content) {
  const std::string name = file.toString();
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    base::throwFileError(errno, name);
  }
  fylo::Fd owned(fd);
  fylo::writeAll(fd, content.data(), content.size());
  owned.close();
  return true;
}

}  // namespace detail

}  // namespace vantle::client
