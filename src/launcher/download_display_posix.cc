/*
 * Builds the download logger whose output goes through `writeStderr`: bars redrawn in place when
 * the resolver's rules accept this terminal and environment, otherwise the line-by-line fallback.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/env.h"
#include "fsproc/fd.h"
#include "launcher/download_display.h"

namespace vantle::launcher {

void writeStderr(std::string_view text) {
  try {
    fylo::writeAll(STDERR_FILENO, text.data(), text.size());
  } catch (const std::exception&) {
    // Nothing to report to: standard error itself failed.
  }
}

std::unique_ptr<resolver::DownloadLogger> downloadDisplay() {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (!resolver::useProgressBars(terminal, base::envMap())) {
    return resolver::fallbackLogger(writeStderr);
  }
  winsize size{};
  // A terminal can answer with zero columns, so a width of 0 falls back to 80 just as a failed
  // call does.
  int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  return resolver::progressBarLogger(writeStderr, width);
}

}  // namespace vantle::launcher
