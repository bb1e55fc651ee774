// The launcher log, `<output directory>/vantle-launcher/log`: one line per
// message, "TIME MESSAGE", appended and never truncated or rotated. The
// launcher's diagnostics and the trace of an unexpected failure go there; it
// can hold the user's configuration (JVM options with secrets), so the file
// and its directory are readable by their owner only.
#pragma once

#include <cstdint>
#include <functional>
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
/// keeps it open for the later ones; every write is of whole lines, with one
/// append, so lines of concurrent launchers never mix. Copies share the open
/// file and the held lines.
class LauncherLog {
 public:
  /// When logged lines reach the file.
  enum class Writes {
    /// Each line with an append of its own, as it is logged.
    AtOnce,
    /// The lines held until `flush`, which writes them with one append. The
    /// owner flushes before the process waits or blocks, before it reports
    /// a failure and before it ends; the last copy still writes what is left
    /// (a failure then has nowhere to go).
    Held,
  };

  explicit LauncherLog(fylo::Path file, base::Clock& clock = base::Clock::system(),
                       Writes writes = Writes::AtOnce)
      : file_(std::move(file)), clock_(&clock), state_(std::make_shared<State>(writes)) {}

  /// The log file of the mode's output directory `outDir` (resolved against
  /// `workspace`).
  static fylo::Path fileOf(const std::string& outDir, const fylo::Path& workspace);

  const fylo::Path& file() const noexcept { return file_; }
  /// The time stamp of now, a blank, `message` (unchanged, line breaks
  /// included) and a line feed, written or held as the log writes. The file
  /// is opened (and its failures thrown) on the first line either way;
  /// write failures are thrown by the write.
  void log(std::string_view message) const;
  /// Writes the held lines with one append (nothing when none are held).
  /// A write failure is thrown, and the lines it carried are dropped.
  void flush() const;
  /// `log` as a sink for the layers that report through one.
  base::LogSink sink() const;
  /// `flush` as the hook that those layers call before they wait; it may
  /// be called while this log or a copy of it lives.
  std::function<void()> flusher() const;

 private:
  struct State {
    explicit State(Writes w) : writes(w) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
    void flush();
    const Writes writes;
    fylo::Fd fd;
    std::string held;
  };

  fylo::Path file_;
  base::Clock* clock_;
  std::shared_ptr<State> state_;
};

}  // namespace vantle::launcher
