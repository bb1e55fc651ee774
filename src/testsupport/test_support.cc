/*
 * Implements the test helpers, most of them scope guards that change process or file system state
 * in the constructor and undo it in the destructor. Guards on the same variable or descriptor must
 * end in reverse order of creation, because each restores the state it found.
 */
#include "testsupport/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantle::testing {

unsigned permissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type and the setuid, setgid and sticky bits.
  return st.st_mode & 0777;
}

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/vantle-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in place. Resolving links here lets tests compare this path with
  // ones the system reports.
  path_ = std::filesystem::canonical(pattern).string();
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Make everything removable first: tests may leave read-only directories.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows links and could alter a target outside the tree. A directory
    // gets its bits before the increment that descends into it.
    if (!it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // An unset variable leaves previous_ empty, which differs from one set to "", so the destructor
  // knows whether to unset or restore.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

CaptureFd::CaptureFd(int fd) : fd_(fd) {
  char name[] = "/tmp/vantle-capture-XXXXXX";
  file_ = mkostemp(name, O_CLOEXEC);
  if (file_ < 0) throw std::runtime_error("mkostemp failed");
  // The open descriptor keeps the nameless file alive, so nothing is left on disk after it is
  // closed.
  unlink(name);
  saved_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  dup2(file_, fd_);
}

CaptureFd::~CaptureFd() {
  if (saved_ >= 0) release();
}

std::string CaptureFd::release() {
  // A negative saved_ marks a finished capture, so a second call returns "" and the destructor
  // does not restore twice.
  if (saved_ < 0) return "";
  dup2(saved_, fd_);
  close(saved_);
  saved_ = -1;
  std::string out;
  // fd_ was a duplicate of file_ and shared its offset, which the writes left at the end.
  lseek(file_, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(file_);
  file_ = -1;
  return out;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vantle::testing
