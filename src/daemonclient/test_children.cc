#include "daemonclient/test_children.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "daemonclient/file_lock.h"
#include "daemonclient/pid_lock.h"
#include "fsproc/proc.h"
#include "testsupport/test_support.h"

namespace vantle::client::testing {

namespace {

constexpr const char* kRoleVariable = "VANTLE_TEST_CHILD_ROLE";

void say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(1, text.data(), text.size()) < 0) std::_Exit(3);
}

void waitForEndOfInput() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

std::unique_ptr<lock::Lock> makeLock(const std::string& kind, const std::string& path) {
  if (kind == "file") return std::make_unique<lock::FileLock>(path);
  return std::make_unique<lock::PidLock>(fylo::Path(path));
}

// hold-lock KIND PATH: takes the lock, says "locked", holds it until the end
// of its input.
int holdLockRole(int argc, char** argv) {
  if (argc < 2) return 2;
  auto lock = makeLock(argv[0], argv[1]);
  auto held = lock->lock();
  say("locked");
  waitForEndOfInput();
  held->release();
  return 0;
}

// try-lock KIND PATH: one attempt; says "1" or "0", keeps what it got until
// the end of its input.
int tryLockRole(int argc, char** argv) {
  if (argc < 2) return 2;
  auto lock = makeLock(argv[0], argv[1]);
  auto attempt = lock->tryLock();
  say(attempt->isLocked() ? "1" : "0");
  waitForEndOfInput();
  attempt->release();
  return 0;
}

// Listens on an ephemeral port of 127.0.0.1 and returns the port; ends the
// child with 5 or 6 when it cannot.
int listenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::_Exit(5);
  if (::listen(fd, 64) != 0) std::_Exit(6);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// listen [UID]: as user UID when given, listens on 127.0.0.1 and says the
// port; accepts and drops connections until the end of its input.
int listenRole(int argc, char** argv) {
  if (argc > 0 && ::setuid(static_cast<uid_t>(std::atoi(argv[0]))) != 0) return 4;
  const int port = listenOnLoopback();
  say(std::to_string(port));
  waitForEndOfInput();
  return 0;
}

void writeText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::_Exit(7);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// daemon KIND DIR [die]: a daemon of the launch-or-connect protocol without
// the conversation: listens, writes socketPort, takes DIR/daemonLock, writes
// processId, and exits once processId is gone (or after a minute). With
// "die" it says so on standard error and ends before taking the lock.
int daemonRole(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  if (argc > 2 && std::string(argv[2]) == "die") {
    std::fputs("boom", stderr);
    return 1;
  }
  const int port = listenOnLoopback();
  // Listening, with the port written, by the time it holds the lock: the
  // first attempt connects.
  writeText(dir + "/socketPort", std::to_string(port));
  auto lock = makeLock(argv[0], dir + "/daemonLock");
  auto held = lock->lock();
  writeText(dir + "/processId", std::to_string(::getpid()));
  for (int i = 0; i < 12000 && ::access((dir + "/processId").c_str(), F_OK) == 0; ++i) {
    ::usleep(5000);
  }
  held->release();
  return 0;
}

const bool kRegistered = vantle::testing::registerChildRole("hold-lock", &holdLockRole) &&
                         vantle::testing::registerChildRole("daemon", &daemonRole) &&
                         vantle::testing::registerChildRole("try-lock", &tryLockRole) &&
                         vantle::testing::registerChildRole("listen", &listenRole);

}  // namespace

Child::Child(const std::string& role, const std::vector<std::string>& args)
    : process_([&] {
        std::vector<std::string> command{vantle::testing::selfExecutable(), "--child"};
        command.insert(command.end(), args.begin(), args.end());
        fylo::SpawnOptions options;
        options.env = fylo::EnvChanges{{kRoleVariable, role}};
        options.stdin = fylo::Pipe{};
        options.stdout = fylo::Pipe{};
        return fylo::proc(command).spawn(options);
      }()) {
  (void)kRegistered;
}

Child::Child(const std::vector<std::string>& command)
    : process_([&] {
        fylo::SpawnOptions options;
        options.stdin = fylo::Pipe{};
        options.stdout = fylo::Pipe{};
        return fylo::proc(command).spawn(options);
      }()) {}

std::string testDaemonJar() {
  const std::string jar = VANTLE_TEST_DAEMON_JAR;
  return ::access(jar.c_str(), R_OK) == 0 ? jar : std::string();
}

Child::~Child() {
  if (!finished_) finish();
}

std::string Child::readLine() {
  std::string line;
  std::uint8_t c;
  while (process_.stdout().read(&c, 1) == 1 && c != '\n') line.push_back(static_cast<char>(c));
  return line;
}

int Child::finish() {
  finished_ = true;
  process_.stdin().close();
  process_.waitFor(-1);
  return process_.exitCode();
}

fylo::SubProcess startDaemon(const std::string& kind, const std::string& dir,
                             const std::vector<std::string>& extra) {
  std::vector<std::string> command{vantle::testing::selfExecutable(), "--child", kind, dir};
  command.insert(command.end(), extra.begin(), extra.end());
  fylo::SpawnOptions options;
  options.env = fylo::EnvChanges{{kRoleVariable, "daemon"}};
  options.stdin = fylo::PathRedirect{fylo::Path("/dev/null")};
  options.stdout = fylo::PathRedirect{fylo::Path(dir + "/stdout")};
  options.stderr = fylo::PathRedirect{fylo::Path(dir + "/stderr")};
  options.destroyOnExit = false;
  return fylo::proc(command).spawn(options);
}

Child holdLock(const std::string& kind, const std::string& path) {
  Child child("hold-lock", {kind, path});
  if (child.readLine() != "locked")
    std::fprintf(stderr, "the child did not lock %s\n", path.c_str());
  return child;
}

}  // namespace vantle::client::testing
