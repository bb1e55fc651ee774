// The launcher log, `<output directory>/vantle-launcher/log`: one line per
// message, "TIME MESSAGE", appended and never truncated or rotated. The
// launcher's diagnostics and the trace of an unexpected failure go there; it
// can hold the user's configuration (JVM options with secrets), so the file
// and its directory are readable by their owner only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/log.h"
#include "fsproc/fd.h"
#include "fsproc/path.h"

namespace vantle::launcher {

/// The instant `epochMillis` in UTC as "yyyy-MM-ddTHH:mm:ssZ" (seconds, no
/// fraction), for example 2024-05-01T09:03:07Z.
std::string formatLogTime(std::int64_t epochMillis);

/// Opens `file` for appending, creating the file (0600) and its missing
/// directories; the file's own directory and the file are left readable by
/// their owner only. Throws the file errors.
fylo::Fd openOwnerOnlyForAppend(const fylo::Path& file);

/// Appends `text` to `file` opened as `openOwnerOnlyForAppend` opens it, and
/// closes it again. Throws the file errors.
void appendOwnerOnly(const fylo::Path& file, std::string_view text);

/// The log of one launcher process. It opens the file on its first line and
/// keeps it open for the later ones (each written with one append, so lines
/// of concurrent launchers never mix). Copies share the open file.
class LauncherLog {
 public:
  explicit LauncherLog(fylo::Path file, base::Clock& clock = base::Clock::system())
      : file_(std::move(file)), clock_(&clock), fd_(std::make_shared<fylo::Fd>()) {}

  /// The log file of the mode's output directory `outDir` (resolved against
  /// `workspace`).
  static fylo::Path fileOf(const std::string& outDir, const fylo::Path& workspace);

  const fylo::Path& file() const noexcept { return file_; }
  /// Appends the time stamp of now, a blank, `message` (unchanged, line
  /// breaks included) and a line feed. Write failures are thrown.
  void log(std::string_view message) const;
  /// `log` as a sink for the layers that report through one.
  base::LogSink sink() const;

 private:
  fylo::Path file_;
  base::Clock* clock_;
  std::shared_ptr<fylo::Fd> fd_;
};

}  // namespace vantle::launcher
