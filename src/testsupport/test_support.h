// Helpers shared by the test binaries: temporary directories, scoped
// environment variables, capture of a file descriptor's output and the text
// of a raised error.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace vantle::testing {

/// A fresh directory under the system's temporary directory, removed with all
/// its contents when the value goes out of scope.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The directory's absolute, symlink-free path.
  const std::string& path() const { return path_; }
  /// `path()` joined with a relative name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// The permission bits (rwx for owner, group, others) of `path`, following
/// a link; a failed stat is a test failure.
unsigned permissionsOf(const std::string& path);

/// Sets (or, with nothing, unsets) an environment variable for the scope and
/// restores its previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

/// Redirects a file descriptor (1 or 2) into a temporary file until `release`
/// (or destruction), then returns what was written.
class CaptureFd {
 public:
  explicit CaptureFd(int fd);
  ~CaptureFd();
  CaptureFd(const CaptureFd&) = delete;
  CaptureFd& operator=(const CaptureFd&) = delete;

  /// Restores the descriptor and returns everything written to it.
  std::string release();

 private:
  int fd_;
  int saved_ = -1;
  int file_ = -1;
};

/// The text form ("Type: message") of the `vantle::base::Error` that `f`
/// raises, or "no error" when it returns.
template <typename F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const vantle::base::Error& e) {
    return e.toString();
  }
  return "no error";
}

/// Writes `content` to `path`, replacing it; aborts the test on failure.
void writeFile(const std::string& path, const std::string& content);
/// The bytes of `path`.
std::string readFile(const std::string& path);

}  // namespace vantle::testing

namespace vantle::testing {

/// Child roles let a test re-run its own test binary as a child process:
/// with VANTLE_TEST_CHILD_ROLE=name in its environment, the binary runs the
/// role registered under that name (with the words after "--child" as
/// arguments) and exits with its result instead of running tests.
using ChildRole = int (*)(int argc, char** argv);

/// Registers a role; use at namespace scope:
/// `static const bool kRegistered = registerChildRole("echo", &echoRole);`
bool registerChildRole(const char* name, ChildRole role);

/// The path of the running test binary (to start it as a child).
std::string selfExecutable();

}  // namespace vantle::testing
