// Starting children with fork and exec: explicit dup2s of the three streams,
// close-on-exec for everything else, chdir in the child, default signal
// dispositions (the C library's reserved signals too, which posix_spawn
// leaves ignored) and an empty mask; a start failure comes back through a
// close-on-exec pipe. Waiting uses a pidfd (poll with a time
// limit, no reaper thread); signals go through it, so a reaped and recycled
// process id is never signalled.
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/env.h"
#include "base/error.h"
#include "fsproc/child_process.h"

namespace fylo {

namespace {

using vantle::base::IOException;

// Descriptors made while one child is being set up, closed on every path.
class Fds {
 public:
  int keep(int fd) {
    fds_.emplace_back(fd);
    return fd;
  }
  // Hands `fd` on: its owner is returned and this list no longer closes it.
  Fd take(int fd) {
    for (Fd& f : fds_) {
      if (f.get() == fd) return Fd(f.release());
    }
    return Fd();
  }

 private:
  std::vector<Fd> fds_;
};

std::string cannotRun(const ProcessDescription& d, int err) {
  return "Cannot run program \"" + d.command[0] + "\" (in directory \"" + d.directory +
         "\"): error=" + std::to_string(err) + ", " + std::strerror(err);
}

// A descriptor of at least 3, so that no dup2 onto 0..2 can overwrite
// another stream's source before it is duplicated.
int aboveStdio(int fd, Fds& fds) {
  if (fd >= 3) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) throwIoError("fcntl failed", errno);
  return fds.keep(moved);
}

// The child's side of one stream: a descriptor to dup2 onto `stream`, or -1
// to inherit. Sets the parent's end of a pipe in `parentEnd`.
int childSide(const PlatformRedirect& r, int stream, Fds& fds, int& parentEnd) {
  switch (r.kind) {
    case PlatformRedirect::Kind::Inherit:
      return -1;
    case PlatformRedirect::Kind::Pipe: {
      int p[2];
      if (::pipe2(p, O_CLOEXEC) != 0) throwIoError("pipe failed", errno);
      fds.keep(p[0]);
      fds.keep(p[1]);
      parentEnd = stream == 0 ? p[1] : p[0];
      return aboveStdio(stream == 0 ? p[0] : p[1], fds);
    }
    case PlatformRedirect::Kind::ReadFile:
    case PlatformRedirect::Kind::WriteFile: {
      const int fd = r.kind == PlatformRedirect::Kind::ReadFile
                         ? ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC)
                         : ::open(r.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) vantle::base::throwFileError(errno, r.path);
      return aboveStdio(fds.keep(fd), fds);
    }
  }
  return -1;
}

void checkText(const ProcessDescription& d) {
  if (d.command.empty()) {
    throw vantle::base::IndexOutOfBoundsException("Index 0 out of bounds for length 0");
  }
  for (const std::string& arg : d.command) {
    if (arg.find('\0') != std::string::npos) throw IOException("invalid null character in command");
  }
  for (const auto& [name, value] : d.environment) {
    if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos) {
      throw vantle::base::IllegalArgumentException("Invalid environment variable name: \"" + name +
                                                   "\"");
    }
    if (value.find('\0') != std::string::npos) {
      throw vantle::base::IllegalArgumentException("Invalid environment variable value: \"" +
                                                   value + "\"");
    }
  }
}

// The kernel's own sigaction record: the C library refuses to touch the
// signals it reserves for itself, which a child must get at their default.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

// Everything the child needs, prepared before the fork: after it, the child
// only makes system calls (the parent may have other threads).
struct ChildPlan {
  int sources[3] = {-1, -1, -1};  // dup2 onto 0, 1, 2; -1 inherits
  bool merge = false;
  const char* directory = nullptr;
  std::vector<std::string> candidates;  // program paths to try, in order
  std::vector<char*> argv;
  std::vector<char*> envp;
  int errorPipe = -1;  // the child writes errno here when it cannot go on
};

[[noreturn]] void childFail(const ChildPlan& plan, int err) {
  [[maybe_unused]] const ssize_t n = ::write(plan.errorPipe, &err, sizeof err);
  ::_exit(127);
}

// Runs in the forked child: defaults for every signal, the three streams,
// close-on-exec for every other descriptor, the directory, an empty mask,
// then the program.
[[noreturn]] void runChild(const ChildPlan& plan) {
  KernelSigaction dfl{SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig < 65; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, 8);
  }
  for (int stream = 0; stream < 3; ++stream) {
    const int source = stream == 2 && plan.merge ? 1 : plan.sources[stream];
    if (source >= 0) {
      if (::dup2(source, stream) < 0) childFail(plan, errno);
    } else {
      ::fcntl(stream, F_SETFD, 0);  // the parent's stream, kept across exec
    }
  }
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < max && fd < (1 << 20); ++fd) {
      if (fd != plan.errorPipe) ::close(fd);
    }
  }
  if (::chdir(plan.directory) != 0) childFail(plan, errno);
  const std::uint64_t none = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, 8);
  int err = ENOENT;
  bool denied = false;
  for (const std::string& candidate : plan.candidates) {
    ::execve(candidate.c_str(), plan.argv.data(), plan.envp.data());
    err = errno;
    if (err == EACCES) denied = true;
    // As a PATH search does: go on past names that are missing or no
    // directory, or that may not be run; stop at any other failure.
    if (err != ENOENT && err != ENOTDIR && err != EACCES) break;
  }
  childFail(plan, denied && (err == ENOENT || err == ENOTDIR) ? EACCES : err);
}

// The paths to try for `program`: none for an empty name (which names no
// file), itself when it holds a "/", else each directory of the parent's PATH
// (an empty entry is the child's directory).
std::vector<std::string> candidatesFor(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  const std::string dirs = vantle::base::envVar("PATH").value_or("/bin:/usr/bin");
  std::vector<std::string> result;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = dirs.find(':', begin);
    const std::string dir = dirs.substr(begin, end == std::string::npos ? end : end - begin);
    result.push_back(dir.empty() ? program : dir + "/" + program);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return result;
}

// Forks and runs the plan; returns the child's id, or throws the start
// failure that the child reported.
pid_t forkChild(ChildPlan& plan, const ProcessDescription& d) {
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) throwIoError("pipe failed", errno);
  const Fd readEnd(errorPipe[0]);
  Fd writeEnd(errorPipe[1]);
  plan.errorPipe = errorPipe[1];
  // No handler of the parent may run in the child before its dispositions
  // are reset, so every signal is blocked across the fork.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) runChild(plan);
  const int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  writeEnd = Fd();  // only the child may hold the write end now
  if (pid < 0) throw IOException(cannotRun(d, forkErr));
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(readEnd.get(), &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw IOException(cannotRun(d, childErr));
  }
  return pid;
}

std::int32_t exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::map<std::string, std::string> parentEnvironment() { return vantle::base::envMap(); }

std::unique_ptr<StartedProcess> startProcess(const ProcessDescription& d) {
  checkText(d);
  Fds fds;
  int parentEnds[3] = {-1, -1, -1};
  ChildPlan plan;
  plan.sources[0] = childSide(d.in, 0, fds, parentEnds[0]);
  plan.sources[1] = childSide(d.out, 1, fds, parentEnds[1]);
  plan.sources[2] = d.mergeErrIntoOut ? -1 : childSide(d.err, 2, fds, parentEnds[2]);
  plan.merge = d.mergeErrIntoOut;
  plan.directory = d.directory.c_str();
  plan.candidates = candidatesFor(d.command[0]);

  std::vector<std::string> envText;
  for (const auto& [name, value] : d.environment) envText.push_back(name + "=" + value);
  for (const std::string& a : d.command) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  for (const std::string& e : envText) plan.envp.push_back(const_cast<char*>(e.c_str()));
  plan.envp.push_back(nullptr);

  const pid_t pid = forkChild(plan, d);
  Fd ends[3];
  for (int i = 0; i < 3; ++i) {
    if (parentEnds[i] >= 0) ends[i] = fds.take(parentEnds[i]);
  }
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return std::unique_ptr<StartedProcess>(new StartedProcess(pid, std::move(pidfd), ends));
}

StartedProcess::StartedProcess(std::int64_t pid, Fd pidfd, Fd parentEnds[3])
    : pid_(pid), pidfd_(std::move(pidfd)), handle_(ProcessHandle::of(pid)) {
  for (int i = 0; i < 3; ++i) parentEnds_[i] = std::move(parentEnds[i]);
}

StartedProcess::~StartedProcess() {
  // The descriptors close with their owners; a child still running is left running (a daemon
  // outlives its launcher); one that has ended is reaped so that no zombie stays.
  std::lock_guard<std::mutex> lock(mutex_);
  reapIfEnded();
}

bool StartedProcess::reapIfEnded() {
  if (exitCode_) return true;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == 0) return false;
    if (r > 0) {
      exitCode_ = exitCodeOf(status);
      return true;
    }
    if (errno == EINTR) continue;
    // ECHILD: someone else reaped it (SIGCHLD ignored); its code is lost.
    exitCode_ = -1;
    return true;
  }
}

bool StartedProcess::isAlive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !reapIfEnded();
}

bool StartedProcess::waitFor(std::int64_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Limits beyond a few centuries are clamped so the deadline cannot overflow.
  const std::int64_t limitMs = std::clamp<std::int64_t>(timeoutMs, 0, std::int64_t{1} << 43);
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (reapIfEnded()) return true;
    }
    int waitMs = -1;
    if (timeoutMs != -1) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      waitMs = static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
    }
    if (!pidfd_.valid()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    pollfd p{pidfd_.get(), POLLIN, 0};
    if (::poll(&p, 1, waitMs) < 0 && errno != EINTR) throwIoError("poll failed", errno);
  }
}

std::optional<std::int32_t> StartedProcess::exitCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  reapIfEnded();
  return exitCode_;
}

void StartedProcess::sendSignal(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (exitCode_) return;
  if (pidfd_.valid()) {
    ::syscall(SYS_pidfd_send_signal, pidfd_.get(), signal, nullptr, 0);
  } else {
    ::kill(static_cast<pid_t>(pid_), signal);  // not reaped yet, so still our child
  }
}

Fd StartedProcess::takeParentEnd(int stream) noexcept {
  if (stream < 0 || stream > 2) return Fd();
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(parentEnds_[stream]);
}

void blockSigpipeInThisThread() noexcept {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

void ignoreSigpipe() noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace fylo
