#include "daemonclient/pid_lock.h"

#include <atomic>
#include <vector>

#include "base/error.h"
#include "daemonclient/file_ops.h"
#include "daemonclient/numbers.h"
#include "fsproc/files.h"
#include "fsproc/process_handle.h"

namespace vantle::client::lock {

namespace {

// The lock file's text stripped, or nothing when there is no file or it
// cannot be read.
std::optional<std::string> readStripped(const fylo::Path& file) {
  const std::optional<std::string> text = detail::readIfReadable(file);
  if (!text) return std::nullopt;
  return std::string(stripControl(*text));
}

// A name beside the lock file that no other process uses: this process's id
// `pid` and a counter (a leftover of a dead process with the same id is
// replaced).
fylo::Path privateSibling(const fylo::Path& lockPath, std::string_view what, std::int64_t pid) {
  static std::atomic<std::uint64_t> counter{0};
  return fylo::Path(lockPath.toString() + "." + std::string(what) + "." + std::to_string(pid) +
                    "." + std::to_string(counter.fetch_add(1, std::memory_order_relaxed)));
}

void removeQuietly(const fylo::Path& file) {
  try {
    fylo::remove(file);
  } catch (const base::IOException&) {
    // Left behind; it is named after this process and harms no one.
  }
}

// The complete content of a new lock file, which no other process can reach
// before it is linked under the lock's name: an anonymous file of the lock's
// directory where the filesystem has them, else a file under a private name
// beside the lock, removed again when this goes.
class PendingLockFile {
 public:
  /// `anonymous`: the content already written so, if it could be.
  PendingLockFile(const fylo::Path& lockPath, std::int64_t pid, const std::string& content,
                  std::optional<fylo::Fd> anonymous)
      : lockPath_(lockPath), pid_(pid), content_(content), anonymous_(std::move(anonymous)) {
    if (!anonymous_) writeNamed();
  }
  ~PendingLockFile() {
    if (named_) removeQuietly(*named_);
  }
  PendingLockFile(const PendingLockFile&) = delete;
  PendingLockFile& operator=(const PendingLockFile&) = delete;

  /// Links the content as the lock file, as `detail::linkFile` does.
  detail::LinkResult link() {
    if (anonymous_) {
      if (const std::optional<detail::LinkResult> linked =
              detail::linkAnonymousFile(*anonymous_, lockPath_)) {
        return *linked;
      }
      // No way to name the anonymous file here: the named way after all.
      anonymous_.reset();
      writeNamed();
    }
    return detail::linkFile(*named_, lockPath_);
  }

 private:
  void writeNamed() {
    named_ = privateSibling(lockPath_, "new", pid_);
    writeOwnerOnlyFile(*named_, content_);
  }

  const fylo::Path& lockPath_;
  std::int64_t pid_;
  const std::string& content_;
  std::optional<fylo::Fd> anonymous_;
  std::optional<fylo::Path> named_;
};

}  // namespace

PidLock::PidLock(fylo::Path lockPath, base::Clock& clock)
    : lockPath_(std::move(lockPath)), pid_(fylo::currentPid()), clock_(clock) {}

std::string PidLock::toString() const {
  return "PidLock{@" + toHex(identity()) + ", path='" + lockPath_.toString() + "'}";
}

std::string PidLock::createLockContent() const {
  const std::optional<std::int64_t> start = fylo::currentStartInstantMs();
  if (!start) {
    throw base::IllegalStateException("Cannot determine the start time of the current process");
  }
  return std::to_string(pid_) + ":" + std::to_string(*start);
}

std::optional<PidLock::LockInfo> PidLock::parseLockInfo(std::string_view text) {
  text = stripControl(text);
  // Pieces split at ":"; empty pieces at the end are dropped.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    pieces.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  if (pieces.size() < 2) return std::nullopt;
  const std::optional<std::int64_t> pid = parseLong(pieces[0]);
  const std::optional<std::int64_t> timestamp = parseLong(pieces[1]);
  if (!pid || !timestamp) return std::nullopt;
  return LockInfo{*pid, *timestamp};
}

std::optional<PidLock::LockInfo> PidLock::readLockInfo() const {
  const std::optional<std::string> text = readStripped(lockPath_);
  if (!text) return std::nullopt;
  return parseLockInfo(*text);
}

std::optional<fylo::ProcessHandle> PidLock::liveHolder(const LockInfo& info) {
  std::optional<fylo::ProcessHandle> process = fylo::ProcessHandle::ofLive(info.pid);
  if (!process) return std::nullopt;
  const std::optional<std::int64_t> start = process->startInstantMs();
  if (start && *start != info.timestamp) return std::nullopt;
  return process;
}

bool PidLock::isHeldByLiveProcess(const LockInfo& info) { return liveHolder(info).has_value(); }

bool PidLock::isLockValid() const {
  const std::optional<LockInfo> info = readLockInfo();
  return info && isHeldByLiveProcess(*info);
}

bool PidLock::probe() {
  const std::optional<LockInfo> info = readLockInfo();
  probedHolder_ = info ? liveHolder(*info) : std::nullopt;
  return !probedHolder_;
}

std::unique_ptr<Locked> PidLock::lock() {
  while (true) {
    std::unique_ptr<TryLocked> attempt = tryLock();
    if (attempt->isLocked()) return attempt;
    clock_.sleepMillis(1);
  }
}

bool PidLock::replaceStale(const std::optional<std::string>& staleText) {
  // Look again, then move whatever is there now aside in one step and look
  // at what was moved: only the content judged stale may go. Of several
  // processes that judged it stale, one moves it; the others find it gone
  // or find the winner's lock, which they put back.
  if (readStripped(lockPath_) != staleText) return false;
  const fylo::Path aside = privateSibling(lockPath_, "stale", pid_);
  try {
    if (!detail::renameIfExists(lockPath_, aside)) return false;
  } catch (const base::IOException&) {
    return false;
  }
  if (readStripped(aside) != staleText) {
    try {
      detail::linkFile(aside, lockPath_);
    } catch (const base::IOException&) {
    }
    removeQuietly(aside);
    return false;
  }
  removeQuietly(aside);
  return true;
}

std::unique_ptr<TryLocked> PidLock::tryLock() {
  const std::string content = createLockContent();
  const auto notLocked = [&] {
    return std::make_unique<PidTryLocked>(std::nullopt, content, false);
  };
  const std::optional<std::string> existing = readStripped(lockPath_);
  if (existing) {
    const std::optional<LockInfo> info = parseLockInfo(*existing);
    if (info && isHeldByLiveProcess(*info)) return notLocked();
  }
  std::optional<fylo::Fd> anonymous;
  if (lockPath_.lastOpt()) {
    const fylo::Path dir(lockPath_.toString() + "/..");
    // A directory that takes the anonymous file is there; otherwise it is
    // made first.
    anonymous = detail::writeAnonymousFile(dir, content);
    try {
      if (!anonymous) fylo::makeDir.all(dir);
    } catch (const base::FileAlreadyExistsException&) {
      return notLocked();
    }
  }
  // The complete content first, then one link: nobody ever sees the lock
  // file empty or half written.
  detail::LinkResult linked = detail::LinkResult::Exists;
  {
    PendingLockFile pending(lockPath_, pid_, content, std::move(anonymous));
    if (existing || fylo::exists(lockPath_)) {
      if (!replaceStale(existing)) return notLocked();
    }
    linked = pending.link();
  }
  if (linked == detail::LinkResult::Unsupported) {
    // A filesystem without hard links: plain exclusive creation.
    if (!detail::createExclusive(lockPath_, content)) return notLocked();
  } else if (linked == detail::LinkResult::Exists) {
    return notLocked();
  }
  return std::make_unique<PidTryLocked>(lockPath_, content, true);
}

void PidTryLocked::release() {
  if (!locked_ || !lockPath_) return;
  if (readStripped(*lockPath_) == ownContent_) detail::unlinkQuietly(*lockPath_);
}

}  // namespace vantle::client::lock
