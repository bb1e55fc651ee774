/*
 * Starts child processes on POSIX and supplies what such runs need: a temporary directory, an
 * executable check and a loopback port. Both ways of running share one spawn helper. One blocks,
 * discards output and reports time and exit status; the other appends output to a log and returns
 * the pid without waiting, so reaping is the caller's.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "warm_run.h"

extern char** environ;

namespace vantle::bench {

namespace {

int spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order added: descriptor 1 must be open before 2 copies
  // it, and the directory changes last, so a relative log path is resolved against the caller's
  // directory.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& cwd) {
  const auto start = std::chrono::steady_clock::now();
  const int pid = spawn(argv, cwd, "/dev/null");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ProcessRun run;
  run.nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  // An exit with 3 gives 3; death by signal 9 gives 128 + 9 = 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

int startProcess(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& log) {
  return spawn(argv, cwd, log);
}

std::string makeTempDir() {
  // mkdtemp overwrites the six X in this buffer, so dir then holds the real name.
  std::string dir = "/tmp/vantle-warm-run.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return dir;
}

bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace vantle::bench

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantle::bench {

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroing leaves port 0, which makes bind pick a free one; getsockname then writes it back into
  // addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace vantle::bench
