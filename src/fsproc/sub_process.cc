// SubProcess: the started child with its pump threads, exit hook and
// monitor thread.
//
// Ordering: the child is started first; only then are the exit hook armed
// and the monitor started, so a child that cannot start leaves nothing that
// could start it again or report anything. Ending a tree lists the child's
// descendants from /proc before any signal is sent: once the child has
// ended, its children are re-parented and could no longer be found. The
// child is not moved into a process group of its own, because commands run
// in the user's terminal must stay in its foreground group.
#include "fsproc/sub_process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// The destroy step on a process that is not our child: polls every 1 ms.
void destroyStep(const ProcessHandle& h, std::int64_t grace, bool async) {
  h.destroy();
  if (async) return;
  const auto start = Clock::now();
  while (h.isAlive() && (grace == -1 || elapsedMs(start) < grace)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (h.isAlive()) h.destroyForcibly();
}

// Writes "Exception in thread "NAME" " and the failure's text on standard
// error, the way a failure that escapes a thread is reported.
void reportEscaped(const std::string& threadName, std::exception_ptr e) {
  const std::string text =
      "Exception in thread \"" + threadName + "\" " + vantle::base::errorText(e) + "\n";
  [[maybe_unused]] const ssize_t n = ::write(2, text.data(), text.size());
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
    std::vector<ProcessHandle> descendants;
    if (recursive && wrapped->handle() && wrapped->isAlive()) {
      descendants = wrapped->handle()->descendants();
    }
    destroyChild(grace, async);
    for (const ProcessHandle& d : descendants) destroyStep(d, grace, async);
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

std::unique_ptr<strevo::InputStream> sourceOver(Fd fd, const std::shared_ptr<StreamCancel>& cancel) {
  if (!fd.valid()) return std::make_unique<NullInputStream>();
  return std::make_unique<PipeInputStream>(std::move(fd), cancel);
}

// A pump thread running `task`; a failure escaping it is reported and ends
// this thread only. SIGPIPE is blocked here, so a write to a child that has
// gone fails with EPIPE instead of ending the process.
LibraryThread startPump(const std::string& name, std::optional<PumpTask> task,
                        const std::shared_ptr<StreamCancel>& cancel) {
  if (!task) return {};
  return LibraryThread::start(
      name,
      [name, task = std::move(*task)] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        try {
          task();
        } catch (...) {
          reportEscaped(name, std::current_exception());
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
  LibraryThread in = startPump(request.commandText + " stdin thread", inTask, cancel);
  LibraryThread out = startPump(request.commandText + " stdout thread", outTask, cancel);
  LibraryThread err = startPump(request.commandText + " stderr thread", errTask, cancel);
  return SubProcess(std::move(core), std::move(in), std::move(out), std::move(err),
                    std::move(monitor));
}

}  // namespace detail

}  // namespace fylo
