/*
 * Implements the resolver's file access with POSIX calls. Failures go through one helper that
 * throws an IOException with the path, the action and the system's error text, while the reading
 * and querying functions report a missing file as an empty optional or false. Descriptors are
 * opened with O_CLOEXEC, so programs started later do not inherit them, and are handed at once to
 * an owning Fd. A lock belongs to its open descriptor and ends when that is closed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "base/error.h"
#include "resolver/local_files.h"

namespace vantle::resolver {

namespace {

// Takes the error number as a value because building the message may change errno. The number also
// survives in the nested system_error, for code that needs more than the text.
[[noreturn]] void fail(const std::string& path, const char* what, int err) {
  throw base::IOException(path + ": " + what + ": " + std::strerror(err),
                          std::make_exception_ptr(std::system_error(err, std::generic_category())));
}

}  // namespace

// Only directories are ruled out, so a device or a pipe counts as well. A link whose target is
// missing does not.
bool isExistingNonDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::pair<std::string, std::int64_t>> readWholeFileWithTime(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is a plain file, so the path cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail(path, "cannot open", errno);
  }
  fylo::Fd owner(fd);
  struct stat st {};
  // Asks the open descriptor and not the path, so the time belongs to the content being read even
  // if another file is renamed over the path meanwhile.
  if (::fstat(fd, &st) != 0) fail(path, "cannot stat", errno);
  std::string out;
  // Read up to the size fstat reported.
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  while (have < out.size()) {
    const auto n = fylo::readSome(fd, out.data() + have, out.size() - have);
    if (n == 0) break;
    have += n;
  }
  out.resize(have);
  // Cache files are renamed into place whole and never grow: a regular
  // file read to its size is read to its end.
  char buf[4096];
  // A regular file of 10 bytes read in full has have, out.size() and st_size all at 10, and the
  // loop is skipped. A file that reports size 0, as those under /proc do, or one that ended early
  // is read until a read returns 0.
  while (!(S_ISREG(st.st_mode) && st.st_size > 0 && have == out.size() &&
           have == static_cast<std::size_t>(st.st_size))) {
    const auto n = fylo::readSome(fd, buf, sizeof buf);
    if (n == 0) break;
    out.append(buf, n);
    have = 0;  // read on to the end
  }
  const std::int64_t millis =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return std::make_pair(std::move(out), millis);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  auto r = readWholeFileWithTime(path);
  if (!r) return std::nullopt;
  return std::move(r->first);
}

void makeDirectories(const std::string& path) {
  // The recursion ends at the first ancestor that exists, then creates the missing levels from the
  // top down.
  if (path.empty() || isDirectory(path)) return;
  const auto parent = parentDirectory(path);
  if (parent != path) makeDirectories(parent);
  // EEXIST is accepted because another process may create the directory between the check above
  // and this call.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    fail(path, "cannot create directory", errno);
}

std::string parentDirectory(const std::string& path) {
  // Trailing slashes are skipped first, so "/a/b/" gives "/a" just as "/a/b" does. "/a" gives "/",
  // and a bare "b" gives ".".
  auto end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const auto slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<std::int64_t> modifiedMillis(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

void setModifiedMillis(const std::string& path, std::int64_t millis) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the second element, the modification time, is set. 1500
  // ms becomes 1 s and 500000000 ns.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = millis / 1000;
  times[1].tv_nsec = (millis % 1000) * 1000000;
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail(path, "cannot set time", errno);
}

std::optional<std::int64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

void touchFile(const std::string& path) {
  // There is no O_TRUNC, so an existing file keeps its content.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(path, "cannot create", errno);
  fylo::Fd owner(fd);
  if (::futimens(fd, nullptr) != 0) fail(path, "cannot set time", errno);
}

void renameFile(const std::string& from, const std::string& to) {
  // Both paths must lie on the same file system; otherwise rename fails and this throws.
  if (::rename(from.c_str(), to.c_str()) != 0) fail(from + " -> " + to, "cannot rename", errno);
}

void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, "cannot delete", errno);
}

void writeWholeFile(const std::string& path, const std::string& content) {
  // Truncates before writing, so a concurrent reader can see the file empty or half written.
  auto fd = openForWrite(path, /*append=*/false);
  fylo::writeAll(fd.get(), content.data(), content.size());
  fd.close();
}

fylo::Fd openForWrite(const std::string& path, bool append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) fail(path, "cannot open for writing", errno);
  return fylo::Fd(fd);
}

// Joins text only: links and ".." parts stay unresolved. With the working directory "/w", "x"
// gives "/w/x".
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) fail(".", "cannot read the working directory", errno);
  std::string cwd = buf;
  if (path.empty() || path == ".") return cwd;
  return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

std::optional<FileLock> FileLock::acquire(const std::string& path, bool wait) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(path, "cannot open lock file", errno);
  fylo::Fd owner(fd);
  // Zeroed as a whole because the F_OFD commands require l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = LLONG_MAX;  // what JVM tools lock: [0, Long.MAX)
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    // A signal can interrupt the wait; the lock is simply requested again.
    if (errno == EINTR) continue;
    // Either error number may report a lock held elsewhere. The owner closes the descriptor on
    // this return.
    if (!wait && (errno == EAGAIN || errno == EACCES)) return std::nullopt;
    fail(path, "cannot lock", errno);
  }
  return FileLock(std::move(owner), path);
}

// Releases the lock but leaves the lock file on disk; only unlock(true) removes it.
FileLock::~FileLock() {
  if (fd_.valid()) fd_ = fylo::Fd();
}

void FileLock::unlock(bool deleteFile) {
  // Makes a second call do nothing.
  if (!fd_.valid()) return;
  if (deleteFile) ::unlink(path_.c_str());
  fd_ = fylo::Fd();  // closing the description releases its lock
}

}  // namespace vantle::resolver
