#include "launcher/launcher_log.h"

#include <chrono>
#include <cstdio>

#include "fsproc/fd.h"

namespace vantle::launcher {

std::string formatLogTime(std::int64_t epochMillis) {
  using namespace std::chrono;
  const sys_time<milliseconds> instant{milliseconds{epochMillis}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{floor<seconds>(instant - day)};
  const int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999) {
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", year,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return out;
  }
  // Every line of the log is stamped: the common four-digit years are
  // written digit by digit rather than through the formatted printing.
  char out[] = "0000-00-00T00:00:00Z";
  const auto put = [&out](std::size_t at, long value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      out[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, year, 4);
  put(5, static_cast<unsigned>(date.month()), 2);
  put(8, static_cast<unsigned>(date.day()), 2);
  put(11, time.hours().count(), 2);
  put(14, time.minutes().count(), 2);
  put(17, time.seconds().count(), 2);
  return std::string(out, sizeof out - 1);
}

fylo::Path LauncherLog::fileOf(const std::string& outDir, const fylo::Path& workspace) {
  return fylo::Path(outDir, workspace) / "vantle-launcher" / "log";
}

void LauncherLog::log(std::string_view message) const {
  State& state = *state_;
  if (!state.fd.valid()) state.fd = openOwnerOnlyForAppend(file_);
  const std::string stamp = formatLogTime(clock_->currentTimeMillis());
  std::string& line = state.held;
  line.reserve(line.size() + stamp.size() + message.size() + 2);
  line += stamp;
  line += ' ';
  line += message;
  line += '\n';
  if (state.writes == Writes::AtOnce) flush();
}

void LauncherLog::flush() const { state_->flush(); }

void LauncherLog::State::flush() {
  if (held.empty()) return;
  // Taken out first: lines that a failed write may have carried in part are
  // never written twice.
  const std::string lines = std::move(held);
  held.clear();
  fylo::writeAll(fd.get(), lines.data(), lines.size());
}

LauncherLog::State::~State() {
  if (held.empty() || !fd.valid()) return;
  try {
    fylo::writeAll(fd.get(), held.data(), held.size());
  } catch (...) {
    // The owner's flushes report write failures; this last one cannot.
  }
}

base::LogSink LauncherLog::sink() const {
  return [log = *this](std::string_view line) { log.log(line); };
}

std::function<void()> LauncherLog::flusher() const {
  // The state alone: the hook is copied with the seams it travels in.
  return [state = state_.get()] { state->flush(); };
}

}  // namespace vantle::launcher
