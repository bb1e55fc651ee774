#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/whole_file.h"

namespace vantle::base {

std::optional<std::string> readWholeFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return content;
    }
    content.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace vantle::base
