// For the resolver's tests: the loopback repository server
// (tests/fixtures/resolver/repo_server.py) started for one test, and a
// writer of fixture repositories.
#pragma once

#include <string>
#include <vector>

namespace vantle::resolver::testing {

struct ServerOptions {
  std::string root;
  int latencyMillis = 0;
  std::string rulesFile;  // JSON rules, see the script
  std::string logFile;    // one line per request
  std::string auth;       // "user:pass" required of every request
  std::string proxyAuth;  // "user:pass" required of proxied requests
};

/// A running server; stopped (and waited for) by the destructor.
class RepoServer {
 public:
  explicit RepoServer(const ServerOptions& options);
  ~RepoServer();
  RepoServer(const RepoServer&) = delete;
  RepoServer& operator=(const RepoServer&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
  int port_ = 0;
};

/// Another process holding a POSIX record lock on `path` (the kind of lock
/// JVM tools take) from construction until destruction.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path);
  ~ForeignLock();
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
};

/// Writes `content` to `path`, creating the directories on the way.
void writeFixture(const std::string& path, const std::string& content);

/// The lines of a text file (empty when it does not exist).
std::vector<std::string> readLines(const std::string& path);

}  // namespace vantle::resolver::testing
