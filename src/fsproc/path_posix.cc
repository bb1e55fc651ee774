// The platform side of paths: opening a path for reading, the working
// directory and the account entry of the real user id.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

std::optional<std::string> accountHome() {
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE &&
         buf.size() < (1u << 24)) {
    buf.resize(buf.size() * 2);
  }
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return std::string(found->pw_dir);
}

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
