// The download display of provisioning on standard error: progress lines
// redrawn in place on a terminal, one line per event otherwise (see
// resolver/download_logger.h for the rules that pick one).
#pragma once

#include <memory>

#include "resolver/download_logger.h"

namespace vantle::launcher {

/// The display for this process's standard error and environment.
std::unique_ptr<resolver::DownloadLogger> downloadDisplay();

/// Writes a text to standard error as it is; write failures are ignored (a
/// closed standard error must not fail provisioning).
void writeStderr(std::string_view text);

}  // namespace vantle::launcher
