// The platform side of paths: opening a path for reading, the working
// directory and the home of the account entry.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/account.h"
#include "base/error.h"
#include "fsproc/package.h"
#include "fsproc/path.h"
#include "fsproc/stream.h"

namespace fylo {

std::unique_ptr<strevo::InputStream> Path::getInputStream() const {
  const std::string text = toString();
  int fd;
  do {
    fd = ::open(text.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) vantle::base::throwFileError(errno, text);
  return std::make_unique<strevo::FdInputStream>(Fd(fd));
}

namespace detail {

std::optional<std::string> accountHome() { return vantle::base::accountEntry().home; }

std::string currentDirectory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) vantle::base::throwFileError(errno, ".");
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

}  // namespace detail
}  // namespace fylo
