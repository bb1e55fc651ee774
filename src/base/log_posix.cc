/*
 * Builds a log sink that writes each line plus a newline directly to descriptor 2, continuing
 * after partial or interrupted writes.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/log.h"
#include "base/text.h"

namespace vantle::base {

LogSink standardErrorSink() {
  return [](std::string_view line) {
    std::string text = toOutputUtf8(line);
    text += '\n';
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t n = ::write(2, p, left);
      if (n < 0 && errno == EINTR) continue;
      // Another error, or zero bytes written, drops the rest of the line.
      if (n <= 0) return;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  };
}

}  // namespace vantle::base
