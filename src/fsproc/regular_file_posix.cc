/*
 * Opens without blocking, then checks the type on the open descriptor rather than on the path, so
 * the file that was checked is the one returned.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/error.h"
#include "fsproc/regular_file.h"

namespace fylo {

Fd openRegularFile(const Path& path) {
  const std::string file = path.toString();
  int raw;
  do {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal before the type
    // check refuses it.
    raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) vantle::base::throwFileError(errno, file);
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) vantle::base::throwFileError(errno, file);
  if (!S_ISREG(st.st_mode)) throw vantle::base::IOException(file + " is not a regular file");
  // Regular files ignore O_NONBLOCK; cleared all the same, for plain reads.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace fylo
