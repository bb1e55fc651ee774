// What a person sees while the cache downloads: the events of each transfer,
// and the two displays of them (a redrawn progress line per download on a
// terminal, "Downloading URL" / "Downloaded URL" lines otherwise). Nothing is
// written when every file comes from the cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::resolver {

/// The events of downloads; called from the download threads.
class DownloadLogger {
 public:
  virtual ~DownloadLogger() = default;
  virtual void downloadingArtifact(const std::string& url) = 0;
  /// The expected length once known; `already` bytes are there from a
  /// resumed download.
  virtual void downloadLength(const std::string& url, std::int64_t total, std::int64_t already) = 0;
  virtual void downloadProgress(const std::string& url, std::int64_t downloaded) = 0;
  virtual void downloadedArtifact(const std::string& url, bool success) = 0;
  /// Clears what is left of the display (in-progress lines).
  virtual void stop() {}
};

/// Where the displays write: raw text, written as is (no newline added).
using TextOut = std::function<void(std::string_view text)>;

/// One line per event: "Downloading URL", "Downloaded URL",
/// "Failed to download URL".
std::unique_ptr<DownloadLogger> fallbackLogger(TextOut out);

/// The terminal display: per download, its URL (cut to `width` columns) and
/// a progress line redrawn in place; finished downloads stay on screen at
/// 100.0 %, checksum files are not shown. Redraws at most every 20 ms.
std::unique_ptr<DownloadLogger> progressBarLogger(TextOut out, int width);

/// The byte count as the progress line shows it: "123B", "1.5 KiB", ...
std::string formatBytes(std::int64_t bytes);

/// The progress line of one download: two blanks, the percentage, ten cells
/// and the byte count (cells empty when the length is unknown).
std::string progressLine(std::int64_t downloaded, std::optional<std::int64_t> total,
                         std::optional<double> bytesPerSecond);

/// Whether the terminal display is used: standard error is a terminal and
/// neither INSIDE_EMACS nor CI is set, and COURSIER_PROGRESS is not false,
/// disable or 0 (COURSIER_NO_TERM counts only when COURSIER_PROGRESS is unset).
bool useProgressBars(bool stderrIsTerminal, const std::map<std::string, std::string>& env);

}  // namespace vantle::resolver
