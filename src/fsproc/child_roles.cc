// The roles: exit with a code, print arguments, environment, directory, open
// descriptors or signal state, copy input, sleep, ignore SIGTERM, keep a
// grandchild, close output early.
#include "fsproc/child_roles.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

extern char** environ;

namespace fylo::testroles {

namespace {

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int exitRole(int argc, char** argv) { return argc > 0 ? std::atoi(argv[0]) : 0; }

// Each argument on a line of its own on stdout.
int echoRole(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) writeAll(1, std::string(argv[i]) + "\n");
  return 0;
}

// Arguments alternately to stdout and stderr, with a pause between, so the
// arrival order is fixed.
int alternateRole(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    writeAll(i % 2 == 0 ? 1 : 2, argv[i]);
    ::usleep(20000);
  }
  return 0;
}

int envRole(int, char**) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  std::sort(entries.begin(), entries.end());
  for (const std::string& e : entries) writeAll(1, e + "\n");
  return 0;
}

int pwdRole(int, char**) {
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return 1;
  writeAll(1, std::string(buf) + "\n");
  return 0;
}

// The open descriptors, one per line, in increasing order.
int fdsRole(int, char**) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 1;
  std::vector<int> fds;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != ::dirfd(dir)) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) writeAll(1, std::to_string(fd) + "\n");
  return 0;
}

// The blocked and ignored signal masks, as /proc/self/status gives them.
int signalsRole(int, char**) {
  std::FILE* f = std::fopen("/proc/self/status", "re");
  if (f == nullptr) return 1;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0) {
      writeAll(1, line);
    }
  }
  std::fclose(f);
  return 0;
}

int catRole(int, char**) {
  char buf[8192];
  ssize_t n;
  while ((n = ::read(0, buf, sizeof buf)) > 0)
    writeAll(1, std::string(buf, static_cast<std::size_t>(n)));
  return 0;
}

int sleepRole(int argc, char** argv) {
  ::usleep(static_cast<useconds_t>((argc > 0 ? std::atoi(argv[0]) : 1000) * 1000));
  return 0;
}

// Ignores SIGTERM, says "ready" and waits until killed.
int ignoreTermRole(int, char**) {
  ::signal(SIGTERM, SIG_IGN);
  writeAll(1, "ready\n");
  for (;;) ::pause();
}

// Starts a grandchild that waits until signalled (with "stubborn": until
// killed), prints its pid, and waits until signalled itself.
int grandchildRole(int argc, char** argv) {
  const bool stubborn = argc > 0 && std::strcmp(argv[0], "stubborn") == 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (stubborn) ::signal(SIGTERM, SIG_IGN);
    for (;;) ::pause();
  }
  writeAll(1, std::to_string(pid) + "\n");
  for (;;) ::pause();
}

// N bytes of 'x' on stdout.
int bytesRole(int argc, char** argv) {
  writeAll(1, std::string(static_cast<std::size_t>(argc > 0 ? std::atoi(argv[0]) : 0), 'x'));
  return 0;
}

// Closes stdin and stdout at once, then lives on a while.
int closeEarlyRole(int, char**) {
  ::close(0);
  ::close(1);
  ::usleep(200000);
  return 0;
}

const bool kRegistered = [] {
  using vantle::testing::registerChildRole;
  registerChildRole("exit", &exitRole);
  registerChildRole("echo", &echoRole);
  registerChildRole("alternate", &alternateRole);
  registerChildRole("env", &envRole);
  registerChildRole("pwd", &pwdRole);
  registerChildRole("fds", &fdsRole);
  registerChildRole("signals", &signalsRole);
  registerChildRole("cat", &catRole);
  registerChildRole("sleep", &sleepRole);
  registerChildRole("ignore-term", &ignoreTermRole);
  registerChildRole("grandchild", &grandchildRole);
  registerChildRole("bytes", &bytesRole);
  registerChildRole("close-early", &closeEarlyRole);
  return true;
}();

}  // namespace

std::vector<std::string> command(const std::vector<std::string>& args) {
  (void)kRegistered;
  std::vector<std::string> cmd{vantle::testing::selfExecutable(), "--child"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

}  // namespace fylo::testroles
