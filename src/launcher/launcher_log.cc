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
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

fylo::Path LauncherLog::fileOf(const std::string& outDir, const fylo::Path& workspace) {
  return fylo::Path(outDir, workspace) / "vantle-launcher" / "log";
}

void LauncherLog::log(std::string_view message) const {
  std::string line = formatLogTime(clock_->currentTimeMillis());
  line += ' ';
  line += message;
  line += '\n';
  if (!fd_->valid()) *fd_ = openOwnerOnlyForAppend(file_);
  fylo::writeAll(fd_->get(), line.data(), line.size());
}

base::LogSink LauncherLog::sink() const {
  return [log = *this](std::string_view line) { log.log(line); };
}

}  // namespace vantle::launcher
