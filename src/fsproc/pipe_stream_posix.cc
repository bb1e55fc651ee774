// Pipe streams over non-blocking descriptors, waiting in poll(2) on the pipe
// and on the cancel's eventfd together.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/error.h"
#include "fsproc/pipe_stream.h"

namespace fylo {

namespace {

[[noreturn]] void ioFailure(const char* what, int err) {
  throw vantle::base::IOException(std::string(what) + ": " + std::strerror(err));
}

void makeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Waits until `fd` is ready for `events` or the cancel fires; returns whether
// `fd` is ready (a hang-up or error counts as ready: the next call tells).
bool waitReady(int fd, short events, const StreamCancel& cancel) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {cancel.fd(), POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      ioFailure("poll failed", errno);
    }
    if (fds[0].revents != 0) return true;
    if (fds[1].revents != 0) return false;
  }
}

}  // namespace

StreamCancel::StreamCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) ioFailure("eventfd failed", errno);
}

StreamCancel::~StreamCancel() { ::close(fd_); }

void StreamCancel::cancel() noexcept {
  cancelled_.store(true);
  const std::uint64_t one = 1;
  // The counter only grows; a full counter is still readable, which is all
  // that the waiters look at.
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

bool StreamCancel::cancelled() const noexcept { return cancelled_.load(); }

PipeInputStream::PipeInputStream(int fd, std::shared_ptr<StreamCancel> cancel)
    : fd_(fd), cancel_(std::move(cancel)) {
  makeNonBlocking(fd_);
}

PipeInputStream::~PipeInputStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t PipeInputStream::available() {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::size_t PipeInputStream::read(std::uint8_t* buffer, std::size_t size) {
  if (fd_ < 0) throw vantle::base::IOException("Stream closed");
  if (cancel_->cancelled()) {
    // Only what the pipe held when the cancel was first seen: a writer that
    // keeps it full must not keep the reader going.
    if (!drainLeft_) drainLeft_ = available();
    if (*drainLeft_ == 0) return 0;
    size = std::min(size, *drainLeft_);
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      if (drainLeft_) *drainLeft_ -= static_cast<std::size_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) ioFailure("read failed", errno);
    if (!waitReady(fd_, POLLIN, *cancel_)) return 0;
  }
}

void PipeInputStream::close() {
  if (fd_ >= 0) ::close(fd_);  // never retried: the descriptor is gone either way
  fd_ = -1;
}

PipeOutputStream::PipeOutputStream(int fd, std::shared_ptr<StreamCancel> cancel)
    : fd_(fd), cancel_(std::move(cancel)) {
  makeNonBlocking(fd_);
}

PipeOutputStream::~PipeOutputStream() {
  if (fd_ >= 0) ::close(fd_);
}

void PipeOutputStream::write(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) throw vantle::base::IOException("Stream closed");
  while (size > 0) {
    if (cancel_->cancelled()) throw vantle::base::IOException("Stream closed");
    // MSG_NOSIGNAL exists only for sockets; EPIPE without a signal relies on
    // SIGPIPE being ignored or blocked (the pump threads block it).
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) ioFailure("write failed", errno);
      if (!waitReady(fd_, POLLOUT, *cancel_)) throw vantle::base::IOException("Stream closed");
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void PipeOutputStream::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) ioFailure("close failed", errno);
}

void NullOutputStream::write(const std::uint8_t*, std::size_t) {
  throw vantle::base::IOException("Stream closed");
}

}  // namespace fylo
