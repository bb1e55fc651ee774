// The running launcher's own executable, from the process's executable link.
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/error.h"
#include "launcher/process_launcher.h"

namespace vantle::launcher {

std::string VantleProcessLauncher::getExecutablePath() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink does not report truncation, so a result that fills all 4096 bytes may be cut short
  // and is refused as ENAMETOOLONG; errno is read only when the call itself failed.
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
    const int err = n < 0 ? errno : ENAMETOOLONG;
    throw base::RuntimeException("Failed to determine Vantle client executable path",
                                 std::make_exception_ptr(std::system_error(
                                     err, std::generic_category(), "readlink /proc/self/exe")));
  }
  // Drops the zero bytes left after the link's text, which would otherwise stay part of the path.
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace vantle::launcher
