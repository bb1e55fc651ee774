// /proc readers behind ProcessHandle. A start time is field 22 of
// /proc/PID/stat (clock ticks after boot) added to the boot time of
// /proc/stat ("btime", seconds since the epoch), computed the JVM's way:
// btime * 1000 + ticks * 1000 / ticks-per-second. The same boot time is
// derived from the clocks without reading /proc/stat where they tell it
// exactly.
#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "base/whole_file.h"
#include "fsproc/process_handle.h"

namespace fylo {

namespace {

// The fields of /proc/PID/stat that handles use.
struct StatFields {
  char state = '?';
  std::int64_t ppid = -1;
  std::int64_t startTicks = -1;
};

// The whole content of a small /proc file; nothing when it cannot be read.
std::optional<std::string> readProcFile(const std::string& path) {
  return vantle::base::readWholeFile(path.c_str());
}

bool parseInt(std::string_view text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Parses a stat line. The command name (field 2) is in parentheses and may
// itself hold spaces and parentheses, so fields are counted from the last ')'.
std::optional<StatFields> parseStat(std::string_view line) {
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  StatFields fields;
  int field = 2;
  std::size_t pos = close + 1;
  while (pos < line.size() && field < 22) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::size_t end = line.find_first_of(" \n", pos);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view token = line.substr(pos, end - pos);
    ++field;
    if (field == 3 && !token.empty()) fields.state = token[0];
    if (field == 4 && !parseInt(token, fields.ppid)) return std::nullopt;
    if (field == 22 && !parseInt(token, fields.startTicks)) return std::nullopt;
    pos = end;
  }
  if (field < 22) return std::nullopt;
  return fields;
}

std::optional<StatFields> readStat(std::int64_t pid) {
  const auto content = readProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!content) return std::nullopt;
  return parseStat(*content);
}

std::int64_t floorSeconds(std::int64_t ns) {
  return ns >= 0 ? ns / 1'000'000'000 : -((-ns + 999'999'999) / 1'000'000'000);
}

}  // namespace

std::optional<std::int64_t> bootTimeSecondsFromClocks() {
  // The kernel's boot time is the wall clock minus the time since boot,
  // taken from one state of its clocks. A reading of the wall clock between
  // two readings of the time since boot bounds that difference; when both
  // bounds fall in one second, that second is the boot time exactly.
  timespec before{}, wall{}, after{};
  if (::clock_gettime(CLOCK_BOOTTIME, &before) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &wall) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &after) != 0) {
    return std::nullopt;
  }
  const auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  const std::int64_t high = floorSeconds(ns(wall) - ns(before));
  const std::int64_t low = floorSeconds(ns(wall) - ns(after));
  if (high != low) return std::nullopt;
  return low;
}

std::optional<std::int64_t> bootTimeSecondsFromProcStat() {
  const auto content = readProcFile("/proc/stat");
  if (!content) return std::nullopt;
  const std::size_t at = content->find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begin = at + 7;
  const std::size_t end = content->find('\n', begin);
  std::int64_t seconds = 0;
  if (!parseInt(std::string_view(*content).substr(begin, end - begin), seconds))
    return std::nullopt;
  return seconds;
}

namespace {

// Boot time in ms since the epoch; -1 when the platform does not tell.
std::int64_t bootTimeMs() {
  static const std::int64_t value = [] {
    std::optional<std::int64_t> seconds = bootTimeSecondsFromClocks();
    if (!seconds) seconds = bootTimeSecondsFromProcStat();
    return seconds ? *seconds * 1000 : std::int64_t{-1};
  }();
  return value;
}

std::int64_t ticksPerSecond() {
  static const std::int64_t value = ::sysconf(_SC_CLK_TCK);
  return value;
}

bool hasEnded(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

// Every process's parent, from one scan of /proc.
std::multimap<std::int64_t, std::pair<std::int64_t, std::int64_t>> childrenByParent() {
  std::multimap<std::int64_t, std::pair<std::int64_t, std::int64_t>> result;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return result;
  while (const dirent* entry = ::readdir(dir)) {
    std::int64_t pid = 0;
    if (!parseInt(entry->d_name, pid)) continue;
    const auto stat = readStat(pid);
    if (stat) result.emplace(stat->ppid, std::make_pair(pid, stat->startTicks));
  }
  ::closedir(dir);
  return result;
}

}  // namespace

ProcessHandle ProcessHandle::current() {
  const std::int64_t pid = currentPid();
  const auto stat = readStat(pid);
  return ProcessHandle(pid, stat ? stat->startTicks : -1);
}

std::optional<ProcessHandle> ProcessHandle::of(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto stat = readStat(pid);
  if (!stat) return std::nullopt;
  return ProcessHandle(pid, stat->startTicks);
}

std::optional<ProcessHandle> ProcessHandle::ofLive(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto stat = readStat(pid);
  if (!stat || hasEnded(stat->state)) return std::nullopt;
  return ProcessHandle(pid, stat->startTicks);
}

bool ProcessHandle::isAlive() const {
  const auto stat = readStat(pid_);
  return stat && !hasEnded(stat->state) && (startTicks_ < 0 || stat->startTicks == startTicks_);
}

std::optional<std::int64_t> ProcessHandle::startInstantMs() const {
  const std::int64_t boot = bootTimeMs();
  const std::int64_t hz = ticksPerSecond();
  if (startTicks_ < 0 || boot < 0 || hz <= 0) return std::nullopt;
  return boot + startTicks_ * 1000 / hz;
}

std::vector<ProcessHandle> ProcessHandle::children() const {
  std::vector<ProcessHandle> result;
  const auto all = childrenByParent();
  const auto [begin, end] = all.equal_range(pid_);
  for (auto it = begin; it != end; ++it) {
    // A child cannot have started before its parent; such an entry names a
    // process whose parent id was recycled.
    if (it->second.second >= startTicks_)
      result.push_back(ProcessHandle(it->second.first, it->second.second));
  }
  std::sort(result.begin(), result.end(),
            [](const auto& a, const auto& b) { return a.pid_ < b.pid_; });
  return result;
}

std::vector<ProcessHandle> ProcessHandle::descendants() const { return descendantsOf({*this}); }

std::vector<ProcessHandle> ProcessHandle::descendantsOf(const std::vector<ProcessHandle>& roots) {
  const auto all = childrenByParent();
  std::vector<ProcessHandle> result;
  const auto known = [&](const ProcessHandle& h) {
    return std::find(roots.begin(), roots.end(), h) != roots.end() ||
           std::find(result.begin(), result.end(), h) != result.end();
  };
  // Iterative depth-first walk: the stack holds processes whose children are
  // still to be listed, pushed in reverse so that lower ids come first.
  // An entry's flag tells a root from a descendant.
  std::vector<std::pair<ProcessHandle, bool>> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, true);
  while (!stack.empty()) {
    const auto [parent, isRoot] = stack.back();
    stack.pop_back();
    if (!isRoot) {
      if (known(parent)) continue;  // reached from two roots
      result.push_back(parent);
    }
    std::vector<ProcessHandle> kids;
    const auto [begin, end] = all.equal_range(parent.pid_);
    for (auto it = begin; it != end; ++it) {
      if (it->second.second >= parent.startTicks_ && it->second.first != parent.pid_) {
        kids.push_back(ProcessHandle(it->second.first, it->second.second));
      }
    }
    std::sort(kids.begin(), kids.end(),
              [](const auto& a, const auto& b) { return a.pid_ > b.pid_; });
    for (const ProcessHandle& kid : kids) stack.emplace_back(kid, false);
  }
  return result;
}

bool ProcessHandle::signal(int sig) const {
  if (!isAlive()) return false;
  return ::kill(static_cast<pid_t>(pid_), sig) == 0;
}

bool ProcessHandle::destroy() const { return signal(SIGTERM); }

bool ProcessHandle::destroyForcibly() const { return signal(SIGKILL); }

bool ProcessHandle::suspend() const { return signal(SIGSTOP); }

std::int64_t currentPid() noexcept { return ::getpid(); }

std::optional<std::int64_t> currentStartInstantMs() {
  static const std::optional<std::int64_t> value = ProcessHandle::current().startInstantMs();
  return value;
}

}  // namespace fylo
