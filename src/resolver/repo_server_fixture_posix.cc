#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "resolver/local_files.h"
#include "resolver/repo_server_fixture.h"

namespace vantle::resolver::testing {

RepoServer::RepoServer(const ServerOptions& o) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {"python3", VANTLE_FIXTURE_DIR "/resolver/repo_server.py",
                                   "--root", o.root};
  if (o.latencyMillis) args.insert(args.end(), {"--latency-ms", std::to_string(o.latencyMillis)});
  if (!o.rulesFile.empty()) args.insert(args.end(), {"--rules", o.rulesFile});
  if (!o.logFile.empty()) args.insert(args.end(), {"--log", o.logFile});
  if (!o.auth.empty()) args.insert(args.end(), {"--auth", o.auth});
  if (!o.proxyAuth.empty()) args.insert(args.end(), {"--proxy-auth", o.proxyAuth});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execvp("python3", argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdinFd_ = in[1];
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the fixture server did not start");
}

RepoServer::~RepoServer() {
  if (stdinFd_ >= 0) ::close(stdinFd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

ForeignLock::ForeignLock(const std::string& path) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const std::string script =
      "import fcntl, sys\nf = open(sys.argv[1], 'w')\nfcntl.lockf(f, fcntl.LOCK_EX)\n"
      "print('locked', flush=True)\nsys.stdin.read()\n";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execlp("python3", "python3", "-c", script.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdinFd_ = in[1];
  char c;
  // The first byte of "locked": the lock is held from here on.
  if (::read(out[0], &c, 1) != 1) throw std::runtime_error("the lock holder did not start");
  // Its output stays open: a holder writing to a closed pipe would die, and
  // its lock with it.
  stdoutFd_ = out[0];
}

ForeignLock::~ForeignLock() {
  if (stdinFd_ >= 0) ::close(stdinFd_);
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
  int status = 0;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
}

void writeFixture(const std::string& path, const std::string& content) {
  makeDirectories(parentDirectory(path));
  writeWholeFile(path, content);
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  const auto text = readWholeFile(path).value_or("");
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vantle::resolver::testing
