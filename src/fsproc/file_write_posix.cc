// The common core of the three write operations: open a descriptor in the
// operation's mode, position it, write the source through an 8192-byte
// buffer, close it also when writing failed.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "fsproc/file_write.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "fsproc/stream.h"

namespace fylo {

namespace {

void writeFile(const Path& path, const Source& data, bool createParents, int modeFlags,
               std::int64_t startOffset) {
  if (createParents) makeDir.all(path / up, true);
  checker().value()->onWrite(path);
  const std::string file = path.toString();
  int fd;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | modeFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) vantle::base::throwFileError(errno, file);
  strevo::FdOutputStream channel{Fd(fd)};  // closes on every way out
  if (startOffset > 0 && ::lseek(fd, static_cast<off_t>(startOffset), SEEK_SET) < 0) {
    vantle::base::throwFileError(errno, file);
  }
  data.writeToChannel(channel);
  channel.close();
}

}  // namespace

void Write::operator()(const Path& path, const Source& data, bool createParents) const {
  writeFile(path, data, createParents, O_EXCL, 0);
}

void Write::Over::operator()(const Path& path, const Source& data, std::int64_t startOffset,
                             bool createParents, bool truncateExisting) const {
  // Checked before opening: a refused offset must not cost the file its
  // content.
  if (startOffset < 0) throw vantle::base::IllegalArgumentException();
  writeFile(path, data, createParents, truncateExisting ? O_TRUNC : 0, startOffset);
}

void Write::Append::operator()(const Path& path, const Source& data, bool createParents) const {
  writeFile(path, data, createParents, O_APPEND, 0);
}

}  // namespace fylo
