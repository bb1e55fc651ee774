// The display on the process's standard error: whether it is a terminal, and
// how wide.
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/env.h"
#include "fsproc/fd.h"
#include "resolver/provision.h"

namespace vantle::resolver {

void writeStderr(std::string_view text) {
  try {
    fylo::writeAll(2, text.data(), text.size());
  } catch (const std::exception&) {
    // a closed standard error must not fail a download
  }
}

std::unique_ptr<DownloadLogger> stderrDownloadLogger() {
  if (!useProgressBars(::isatty(2) == 1, base::envMap())) return fallbackLogger(&writeStderr);
  struct winsize ws {};
  const int width = ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  return progressBarLogger(&writeStderr, width);
}

}  // namespace vantle::resolver
