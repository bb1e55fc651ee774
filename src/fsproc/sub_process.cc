// SubProcess: the started child with its pump threads, exit hook and
// monitor thread.
//
// Ordering: the child is started first; only then are the exit hook armed
// and the monitor started, so a child that cannot start leaves nothing that
// could start it again or report anything. Ending a tree lists the child's
// descendants from /proc before any signal is sent (once the child has
// ended, its children are re-parented and could no longer be found through
// it), and again from every member found, until no new one appears. The
// child is not moved into a process group of its own, because commands run
// in the user's terminal must stay in its foreground group.
#include "fsproc/sub_process.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/error.h"
#include "base/exit_hooks.h"
#include "fsproc/pipe_stream.h"

namespace fylo {

namespace {

using Clock = std::chrono::steady_clock;

// How long the output pumps may go on after a time-out ended the child.
constexpr std::int64_t kPumpDrainAfterTimeoutMs = 100;

std::int64_t elapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Rounds of listing and signalling that one call makes at once: a tree
// that keeps forking must not hold the caller forever.
constexpr int kMaxRoundsAtOnce = 16;
// How often the tree is listed again while its grace period runs.
constexpr std::int64_t kRelistMs = 5;

// Ends a child with its whole tree. A member that ignores SIGTERM may go on
// forking, and a member whose parent has ended is re-parented out of the
// tree, so the tree is listed again and again, from the child and from every
// member found so far, and each new member is signalled as soon as it is
// found. The whole tree shares one grace period. At its end every member
// left is first stopped (a stopped process cannot fork) until a listing
// finds no new member, then killed.
class TreeEnder {
 public:
  explicit TreeEnder(StartedProcess& child) : child_(child) {}

  // Lists the tree, sends SIGTERM to the child (the first time) and to each
  // new member; returns whether a new member was found.
  bool terminateRound() {
    const std::vector<ProcessHandle> fresh = discover();
    if (!childSignalled_) {
      child_.sendSignal(SIGTERM);
      childSignalled_ = true;
    }
    for (const ProcessHandle& member : fresh) member.destroy();
    return !fresh.empty();
  }

  void terminateRounds() {
    for (int round = 0; round < kMaxRoundsAtOnce && terminateRound(); ++round) {
    }
  }

  // Waits up to `graceMs` (-1: without limit) for the whole tree to end,
  // signalling new members meanwhile; returns whether it ended.
  bool awaitEnd(std::int64_t graceMs) {
    vantle::base::Clock& clock = vantle::base::Clock::system();
    const std::int64_t start = clock.nanoTime();
    for (;;) {
      if (!anyAlive()) return true;
      const std::int64_t left =
          graceMs == -1 ? kRelistMs : graceMs - (clock.nanoTime() - start) / 1000000;
      if (left <= 0) return false;
      const std::int64_t step = std::min(left, kRelistMs);
      // While the child lives, its end cuts the wait short.
      if (child_.isAlive()) {
        child_.waitFor(step);
      } else {
        clock.sleepMillis(step);
      }
      terminateRound();
    }
  }

  void kill() {
    for (int round = 0; round < kMaxRoundsAtOnce; ++round) {
      child_.sendSignal(SIGSTOP);
      for (const ProcessHandle& member : members_) member.suspend();
      if (discover().empty()) break;
    }
    child_.sendSignal(SIGKILL);
    for (const ProcessHandle& member : members_) member.destroyForcibly();
  }

 private:
  bool anyAlive() {
    if (child_.isAlive()) return true;
    return std::any_of(members_.begin(), members_.end(),
                       [](const ProcessHandle& m) { return m.isAlive(); });
  }

  // The members not known yet, added to those known.
  std::vector<ProcessHandle> discover() {
    std::vector<ProcessHandle> roots;
    // A reaped child's id may be recycled: only a live child is a root.
    if (child_.handle() && child_.isAlive()) roots.push_back(*child_.handle());
    for (const ProcessHandle& m : members_) {
      if (m.isAlive()) roots.push_back(m);
    }
    std::vector<ProcessHandle> fresh;
    for (const ProcessHandle& d : ProcessHandle::descendantsOf(roots)) {
      if (std::find(members_.begin(), members_.end(), d) == members_.end()) {
        members_.push_back(d);
        fresh.push_back(d);
      }
    }
    return fresh;
  }

  StartedProcess& child_;
  std::vector<ProcessHandle> members_;
  bool childSignalled_ = false;
};

// Logs "Exception in thread "NAME" " and the failure's text, the way a
// failure that escapes a thread is reported.
void reportEscaped(const vantle::base::LogSink& log, const std::string& threadName,
                   const std::exception_ptr& e) {
  log("Exception in thread \"" + threadName + "\" " + vantle::base::errorText(e));
}

}  // namespace

struct SubProcess::Core {
  std::unique_ptr<StartedProcess> wrapped;
  std::int64_t shutdownGracePeriod;
  std::shared_ptr<StreamCancel> cancel;
  InputStream stdin;
  OutputStream stdout;
  OutputStream stderr;

  // The destroy step on the child itself: waits on the child, not by polling.
  void destroyChild(std::int64_t grace, bool async) {
    wrapped->sendSignal(SIGTERM);
    if (async) return;
    if (!wrapped->waitFor(grace)) wrapped->sendSignal(SIGKILL);
  }

  void destroy(std::int64_t grace, bool async, bool recursive) {
    if (!recursive) {
      destroyChild(grace, async);
      return;
    }
    TreeEnder tree(*wrapped);
    tree.terminateRounds();
    if (async) return;
    if (!tree.awaitEnd(grace)) tree.kill();
  }
};

const vantle::base::ScopedSetting<std::optional<std::map<std::string, std::string>>>&
SubProcess::env() {
  static const vantle::base::ScopedSetting<std::optional<std::map<std::string, std::string>>>
      setting{std::nullopt};
  return setting;
}

SubProcess::SubProcess(std::shared_ptr<Core> core, LibraryThread in, LibraryThread out,
                       LibraryThread err, LibraryThread monitor)
    : core_(std::move(core)),
      inputPumperThread_(std::move(in)),
      outputPumperThread_(std::move(out)),
      errorPumperThread_(std::move(err)),
      shutdownHookMonitorThread_(std::move(monitor)) {}

SubProcess::SubProcess(SubProcess&&) noexcept = default;
SubProcess& SubProcess::operator=(SubProcess&&) noexcept = default;
SubProcess::~SubProcess() = default;

std::int64_t SubProcess::pid() const noexcept { return core_->wrapped->pid(); }

const std::optional<ProcessHandle>& SubProcess::handle() const noexcept {
  return core_->wrapped->handle();
}

bool SubProcess::isAlive() { return core_->wrapped->isAlive(); }

std::int64_t SubProcess::shutdownGracePeriod() const noexcept { return core_->shutdownGracePeriod; }

bool SubProcess::waitFor(std::int64_t timeoutMs) { return core_->wrapped->waitFor(timeoutMs); }

bool SubProcess::join(std::int64_t timeoutMs, std::int64_t shutdownGracePeriod) {
  const bool ended = waitFor(timeoutMs);
  if (!ended) {
    if (shutdownGracePeriod == 0) {
      destroyForcibly();
    } else {
      destroy();
      if (shutdownGracePeriod != -1 && !waitFor(shutdownGracePeriod)) destroyForcibly();
    }
    waitFor(-1);
  }
  finishPumps(/*bounded=*/!ended);
  return ended;
}

void SubProcess::finishPumps(bool bounded) {
  if (bounded) {
    // A descendant that escaped may keep a piped output open: the pumps
    // take what is there within the bound, then they are cut off and the
    // parent's ends closed.
    const auto start = Clock::now();
    const auto left = [&start] {
      return std::max<std::int64_t>(0, kPumpDrainAfterTimeoutMs - elapsedMs(start));
    };
    if (!outputPumperThread_.waitFor(left()) || !errorPumperThread_.waitFor(left())) {
      core_->cancel->cancel();
    }
  }
  outputPumperThread_.waitFor(-1);
  errorPumperThread_.waitFor(-1);
  if (bounded) {
    core_->stdout.close();
    core_->stderr.close();
  }
}

void SubProcess::destroy(std::int64_t shutdownGracePeriod, bool async, bool recursive) {
  core_->destroy(shutdownGracePeriod, async, recursive);
}

void SubProcess::destroy() { destroy(core_->shutdownGracePeriod, false, true); }

void SubProcess::destroyForcibly() { destroy(0, false, true); }

std::int32_t SubProcess::exitCode() {
  const auto code = core_->wrapped->exitCode();
  if (!code) throw vantle::base::IllegalStateException("process hasn't exited");
  return *code;
}

SubProcess::InputStream& SubProcess::stdin() noexcept { return core_->stdin; }
SubProcess::OutputStream& SubProcess::stdout() noexcept { return core_->stdout; }
SubProcess::OutputStream& SubProcess::stderr() noexcept { return core_->stderr; }

namespace detail {

namespace {

std::unique_ptr<strevo::OutputStream> sinkOver(Fd fd, const std::shared_ptr<StreamCancel>& cancel) {
  if (!fd.valid()) return std::make_unique<NullOutputStream>();
  return std::make_unique<PipeOutputStream>(std::move(fd), cancel);
}

std::unique_ptr<strevo::InputStream> sourceOver(Fd fd,
                                                const std::shared_ptr<StreamCancel>& cancel) {
  if (!fd.valid()) return std::make_unique<NullInputStream>();
  return std::make_unique<PipeInputStream>(std::move(fd), cancel);
}

// A pump thread running `task`; a failure escaping it is reported and ends
// this thread only. SIGPIPE is blocked here, so a write to a child that has
// gone fails with EPIPE instead of ending the process.
LibraryThread startPump(const std::string& name, std::optional<PumpTask> task,
                        const std::shared_ptr<StreamCancel>& cancel,
                        const vantle::base::LogSink& log) {
  if (!task) return {};
  return LibraryThread::start(
      name,
      [name, task = std::move(*task), log] {
        blockSigpipeInThisThread();
        try {
          task();
        } catch (...) {
          reportEscaped(log, name, std::current_exception());
        }
      },
      [cancel] { cancel->cancel(); });
}

}  // namespace

SubProcess startSubProcess(const SpawnRequest& request) {
  auto started = startProcess(request.description);
  auto cancel = std::make_shared<StreamCancel>();
  Fd inFd = started->takeParentEnd(0);
  Fd outFd = started->takeParentEnd(1);
  Fd errFd = started->takeParentEnd(2);
  auto core = std::shared_ptr<SubProcess::Core>(
      new SubProcess::Core{std::move(started), request.shutdownGracePeriod, cancel,
                           SubProcess::InputStream(sinkOver(std::move(inFd), cancel)),
                           SubProcess::OutputStream(sourceOver(std::move(outFd), cancel)),
                           SubProcess::OutputStream(sourceOver(std::move(errFd), cancel))});

  LibraryThread monitor;
  if (request.destroyOnExit) {
    const vantle::base::ExitHookId hook = vantle::base::addExitHook(
        [core] { core->destroy(core->shutdownGracePeriod, /*async=*/false, /*recursive=*/true); });
    monitor = LibraryThread::start("subprocess-shutdown-hook-monitor", [core, hook] {
      core->wrapped->waitFor(-1);
      vantle::base::removeExitHook(hook);  // a failed withdrawal is of no concern
    });
  }
  const auto inTask =
      request.stdin.processInput([core]() -> strevo::OutputStream& { return core->stdin; });
  const auto outTask =
      request.stdout.processOutput([core]() -> strevo::InputStream& { return core->stdout; });
  const auto errTask =
      request.stderr.processOutput([core]() -> strevo::InputStream& { return core->stderr; });
  const vantle::base::LogSink log = request.log ? request.log : vantle::base::standardErrorSink();
  LibraryThread in = startPump(request.commandText + " stdin thread", inTask, cancel, log);
  LibraryThread out = startPump(request.commandText + " stdout thread", outTask, cancel, log);
  LibraryThread err = startPump(request.commandText + " stderr thread", errTask, cancel, log);
  return SubProcess(std::move(core), std::move(in), std::move(out), std::move(err),
                    std::move(monitor));
}

}  // namespace detail

}  // namespace fylo
