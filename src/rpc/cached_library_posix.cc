/*
 * Checks a cached library through one open descriptor and writes new library files.
 * openCachedLibrary opens first, then trusted looks at owner, mode and size before comparing the
 * content, so all tests concern the same file. The path from descriptorPath works only while its
 * descriptor stays open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.h"
#include "rpc/cached_library.h"

namespace vantle::launcher {

namespace {

int openRetrying(const std::string& file, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the descriptor's file holds exactly `expected`.
bool holdsExactly(int fd, std::string_view expected) {
  std::string buf(std::size_t{64} * 1024, '\0');
  std::size_t offset = 0;
  for (;;) {
    const std::size_t n = fylo::readSome(fd, buf.data(), buf.size());
    if (n == 0) return offset == expected.size();
    // Tested before comparing, so offset never passes expected.size() and the subtraction cannot
    // wrap.
    if (n > expected.size() - offset) return false;
    if (expected.compare(offset, n, std::string_view(buf.data(), n)) != 0) return false;
    offset += n;
  }
}

bool trusted(int fd, std::string_view expected) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  // A wrong size is refused without reading the content.
  if (static_cast<std::uint64_t>(st.st_size) != expected.size()) return false;
  try {
    return holdsExactly(fd, expected);
  } catch (const base::IOException&) {
    return false;
  }
}

}  // namespace

CachedLibrary openCachedLibrary(const fylo::Path& file, std::string_view expected) {
  // O_NONBLOCK: a FIFO planted at the path must not block the open.
  fylo::Fd fd(openRetrying(file.toString(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    // Only ENOENT counts as Missing; a symbolic link fails with ELOOP because of O_NOFOLLOW and so
    // ends as Untrusted.
    return {errno == ENOENT ? CachedLibraryState::Missing : CachedLibraryState::Untrusted, {}};
  }
  if (!trusted(fd.get(), expected)) return {CachedLibraryState::Untrusted, {}};
  return {CachedLibraryState::Trusted, std::move(fd)};
}

std::string descriptorPath(const fylo::Fd& fd) {
  return "/proc/self/fd/" + std::to_string(fd.get());
}

void writeNewFile(const fylo::Path& file, std::string_view bytes) {
  const std::string name = file.toString();
  fylo::Fd fd(openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0755));
  if (!fd.valid()) base::throwFileError(errno, name);
  fylo::writeAll(fd.get(), bytes.data(), bytes.size());
  fd.close();
}

}  // namespace vantle::launcher
