/*
 * Turns download events into text, either as plain lines or as a terminal block that is erased and
 * redrawn in place. The terminal display keeps an entry for each running download and remembers
 * how many lines it drew last, so a redraw first clears those lines and then prints the current
 * entries. Both displays hold a mutex around their state and output, since events come from
 * several threads. The free functions format sizes and progress lines, and decide from the
 * environment whether the terminal display applies.
 */
#include "resolver/download_logger.h"

#include <chrono>
#include <cstdio>

namespace vantle::resolver {

namespace {

// The callback runs while mutex_ is held, so lines from different threads cannot mix. It must not
// call back into the logger, because std::mutex is not recursive.
class FallbackLogger final : public DownloadLogger {
 public:
  explicit FallbackLogger(TextOut out) : out_(std::move(out)) {}
  void downloadingArtifact(const std::string& url) override { line("Downloading " + url); }
  void downloadLength(const std::string&, std::int64_t, std::int64_t) override {}
  void downloadProgress(const std::string&, std::int64_t) override {}
  void downloadedArtifact(const std::string& url, bool success) override {
    line((success ? "Downloaded " : "Failed to download ") + url);
  }

 private:
  void line(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    out_(text + "\n");
  }
  TextOut out_;
  std::mutex mutex_;
};

// A plain suffix test: "a.jar.sha1" and "dir/" match, "a.jar" does not.
bool isSideFile(const std::string& url) {
  for (const char* s : {".sha1", ".sha256", ".md5", "/"}) {
    const std::string suffix = s;
    if (url.size() >= suffix.size() &&
        url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

// The steady clock keeps rates and redraw intervals right when the system time is changed. Its
// values mean something only as differences.
std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class ProgressBarLogger final : public DownloadLogger {
 public:
  ProgressBarLogger(TextOut out, int width) : out_(std::move(out)), width_(width) {}

  void downloadingArtifact(const std::string& url) override {
    if (isSideFile(url)) return;
    std::lock_guard<std::mutex> guard(mutex_);
    active_.push_back(Entry{url, 0, std::nullopt, nowMillis()});
    redraw(true);
  }
  void downloadLength(const std::string& url, std::int64_t total, std::int64_t already) override {
    std::lock_guard<std::mutex> guard(mutex_);
    // A side file has no entry, so find gives null and the event is dropped. The new total shows
    // at the next redraw.
    if (auto* e = find(url)) {
      e->total = total;
      e->downloaded = already;
    }
  }
  void downloadProgress(const std::string& url, std::int64_t downloaded) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (auto* e = find(url)) e->downloaded = downloaded;
    redraw(false);
  }
  void downloadedArtifact(const std::string& url, bool success) override {
    std::lock_guard<std::mutex> guard(mutex_);
    for (std::size_t i = 0; i < active_.size(); ++i) {
      if (active_[i].url != url) continue;
      // Copied first, because erase destroys the element.
      Entry done = active_[i];
      active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
      // The finished lines take the place of the running block, so the block goes first and the
      // remaining downloads are drawn again below them.
      clearActive();
      if (success) {
        // A finished download stays on screen, at 100 %.
        const auto total = done.total.value_or(done.downloaded);
        out_(cut(done.url) + "\n" + progressLine(total, total, std::nullopt) + "\n");
      }
      drawActive();
      return;
    }
  }
  void stop() override {
    std::lock_guard<std::mutex> guard(mutex_);
    clearActive();
    active_.clear();
  }

 private:
  struct Entry {
    std::string url;
    std::int64_t downloaded;
    std::optional<std::int64_t> total;
    std::int64_t startMillis;
  };

  // The caller must hold mutex_, and the pointer is good only until active_ changes.
  Entry* find(const std::string& url) {
    for (auto& e : active_)
      if (e.url == url) return &e;
    return nullptr;
  }

  std::string cut(const std::string& url) const {
    // With width 12, a 15-byte URL keeps 11 bytes and gets an ellipsis in the last column. A width
    // of 1 or less turns cutting off.
    if (width_ <= 1 || static_cast<int>(url.size()) <= width_) return url;
    return url.substr(0, static_cast<std::size_t>(width_ - 1)) + "\xE2\x80\xA6";
  }

  // Moves the cursor back over the lines drawn last time, clearing them.
  void clearActive() {
    std::string s;
    // The cursor rests below the last drawn line, so each step goes up one line and then erases
    // it.
    for (int i = 0; i < drawn_; ++i) s += "\x1b[1A\x1b[2K";
    s += "\x1b[10000D";
    if (drawn_ > 0) out_(s);
    drawn_ = 0;
  }

  void drawActive() {
    std::string s;
    const auto now = nowMillis();
    for (const auto& e : active_) {
      std::optional<double> rate;
      // The time check avoids a division by zero. 300 bytes in 150 ms give 2000 bytes per second.
      if (now > e.startMillis && e.downloaded > 0)
        rate =
            static_cast<double>(e.downloaded) * 1000.0 / static_cast<double>(now - e.startMillis);
      s += cut(e.url) + "\n" + progressLine(e.downloaded, e.total, rate) + "\n";
    }
    // Each entry takes two lines, the URL and its progress. clearActive relies on this count, so
    // it must change together with the text built above.
    drawn_ = static_cast<int>(active_.size()) * 2;
    if (!s.empty()) out_(s);
    lastDraw_ = now;
  }

  void redraw(bool force) {
    const auto now = nowMillis();
    if (!force && now - lastDraw_ < 20) return;
    clearActive();
    drawActive();
  }

  TextOut out_;
  int width_;
  std::mutex mutex_;
  std::vector<Entry> active_;
  int drawn_ = 0;
  std::int64_t lastDraw_ = 0;
};

}  // namespace

std::unique_ptr<DownloadLogger> fallbackLogger(TextOut out) {
  return std::make_unique<FallbackLogger>(std::move(out));
}

std::unique_ptr<DownloadLogger> progressBarLogger(TextOut out, int width) {
  return std::make_unique<ProgressBarLogger>(std::move(out), width);
}

std::string formatBytes(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + "B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int u = 0;
  // The bound on u keeps it inside kUnits. 5242880 bytes become 5120 KiB, then 5.0 with u at 1,
  // hence "5.0 MiB".
  while (v >= 1024.0 && u < 5) {
    v /= 1024.0;
    ++u;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[u]);
  return buf;
}

std::string progressLine(std::int64_t downloaded, std::optional<std::int64_t> total,
                         std::optional<double> bytesPerSecond) {
  std::string s = "  ";
  if (total && *total > 0) {
    const double pct = 100.0 * static_cast<double>(downloaded) / static_cast<double>(*total);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1f%%", pct);
    s += buf;
    s += " [";
    // Rounded down, so 42.0 % fills four cells and 99.9 % only nine.
    const int cells = static_cast<int>(pct / 10.0);
    for (int i = 0; i < 10; ++i) s += i < cells ? '#' : ' ';
    s += "] ";
  } else {
    // Padded so that the bracket stands in the same column as after a percentage. A total of zero
    // also comes here.
    s += "       [          ] ";
  }
  s += formatBytes(downloaded);
  if (bytesPerSecond) s += " (" + formatBytes(static_cast<std::int64_t>(*bytesPerSecond)) + " / s)";
  return s;
}

bool useProgressBars(bool stderrIsTerminal, const std::map<std::string, std::string>& env) {
  if (!stderrIsTerminal || env.count("INSIDE_EMACS") || env.count("CI")) return false;
  // Once this variable is set it decides alone: any value other than these three turns the bars
  // on, even with COURSIER_NO_TERM present.
  if (auto p = env.find("COURSIER_PROGRESS"); p != env.end())
    return !(p->second == "false" || p->second == "disable" || p->second == "0");
  return !env.count("COURSIER_NO_TERM");
}

}  // namespace vantle::resolver
