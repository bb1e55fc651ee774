/*
 * Closes, reads, writes and polls descriptors, retrying or absorbing EINTR and turning other
 * failures of read, write, poll and an explicit close into one exception shape. That shape keeps
 * errno in a nested system_error, which the lookup at the end digs out again by walking the
 * causes. The loops take plain descriptor numbers and never close them; closing is left to the
 * owner class.
 */
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "base/error.h"
#include "fsproc/fd.h"

namespace fylo {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.forget();
  }
  return *this;
}

Fd::~Fd() {
  if (owned_ && fd_ >= 0) ::close(fd_);  // never retried: the descriptor is gone either way
}

void Fd::close() {
  const int fd = fd_;
  const bool owned = owned_;
  // Emptied before the system call, so that a throw below leaves nothing for the destructor to
  // close a second time.
  forget();
  // EINTR leaves the descriptor closed on Linux; retrying could close another one.
  if (owned && fd >= 0 && ::close(fd) != 0 && errno != EINTR) throwIoError("close failed", errno);
}

void throwIoError(const char* what, int err) {
  const std::string text = std::string(what) + ": " + std::strerror(err);
  throw vantle::base::IOException(
      text, std::make_exception_ptr(std::system_error(err, std::generic_category(), what)));
}

std::size_t readSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, buf, n);
    // A short count is returned as it is; callers that need more must call again.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throwIoError("read failed", errno);
  }
}

void writeAll(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      throwIoError("write failed", errno);
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

std::size_t bytesAvailable(int fd) {
  int n = 0;
  // The descriptor and the result are both checked, so a failure shows as 0, just like an empty
  // pipe.
  if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

namespace {

std::int64_t monotonicMillis() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool waitReadable(int fd, int timeoutMillis) {
  // The deadline is fixed once on the monotonic clock, so neither repeated signals nor a change of
  // the wall clock can stretch the wait.
  const std::int64_t deadline = timeoutMillis < 0 ? 0 : monotonicMillis() + timeoutMillis;
  int wait = timeoutMillis;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    // POLLNVAL counts too: a closed descriptor ends the wait, and the read that follows reports
    // EBADF.
    if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) throwIoError("poll failed", errno);
    if (timeoutMillis >= 0) {
      // With a limit of 500 ms and a signal after 200, the next poll waits 300. Past the deadline
      // it waits 0, which still checks the descriptor once more.
      const std::int64_t left = deadline - monotonicMillis();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

namespace {

// An exception_ptr can be inspected only by rethrowing it, so each level recurses inside its
// handler, where the caught reference is still alive. The depth limit bounds the recursion on very
// long chains.
std::optional<int> causeErrno(const std::exception& e, int depth) {
  if (const auto* sys = dynamic_cast<const std::system_error*>(&e)) return sys->code().value();
  const auto* err = dynamic_cast<const vantle::base::Error*>(&e);
  if (err == nullptr || !err->cause() || depth >= 64) return std::nullopt;
  try {
    std::rethrow_exception(err->cause());
  } catch (const std::exception& next) {
    return causeErrno(next, depth + 1);
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ioErrno(const std::exception& e) { return causeErrno(e, 0); }

}  // namespace fylo
