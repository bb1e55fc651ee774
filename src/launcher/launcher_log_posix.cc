// The owner-only append of the launcher log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "fsproc/fd.h"
#include "fsproc/files.h"
#include "fsproc/rel_path.h"
#include "launcher/launcher_log.h"

namespace vantle::launcher {

namespace {

constexpr mode_t kOwnerOnlyDir = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;

// Makes `dir` (its parents as the platform makes them) readable by its
// owner only: a directory made here is created so, an existing one of this
// user is tightened.
void ownerOnlyDir(const fylo::Path& dir) {
  const std::string text = dir.toString();
  struct stat st {};
  // Mostly the directory is there already: one look settles it.
  if (::stat(text.c_str(), &st) != 0) {
    if (::mkdir(text.c_str(), kOwnerOnlyDir) == 0) return;
    if (errno == ENOENT) {
      fylo::makeDir.all(dir / fylo::RelPath({}, 1));
      if (::mkdir(text.c_str(), kOwnerOnlyDir) == 0) return;
    }
    if (errno != EEXIST) base::throwFileError(errno, text);
    if (::stat(text.c_str(), &st) != 0) base::throwFileError(errno, text);
  }
  if (!S_ISDIR(st.st_mode)) base::throwFileError(EEXIST, text);
  if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
    if (::chmod(text.c_str(), st.st_mode & 0700) != 0) base::throwFileError(errno, text);
  }
}

}  // namespace

fylo::Fd openOwnerOnlyForAppend(const fylo::Path& file) {
  ownerOnlyDir(file / fylo::RelPath({}, 1));
  const std::string name = file.toString();
  fylo::Fd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kOwnerOnlyFile));
  if (!fd.valid()) base::throwFileError(errno, name);
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 077) != 0) {
    if (::fchmod(fd.get(), st.st_mode & 0700) != 0) base::throwFileError(errno, name);
  }
  return fd;
}

void appendOwnerOnly(const fylo::Path& file, std::string_view text) {
  fylo::Fd fd = openOwnerOnlyForAppend(file);
  fylo::writeAll(fd.get(), text.data(), text.size());
  fd.close();
}

}  // namespace vantle::launcher
