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
      throwIoError("poll failed", errno);
    }
    if (fds[0].revents != 0) return true;
    if (fds[1].revents != 0) return false;
  }
}

}  // namespace

StreamCancel::StreamCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.valid()) throwIoError("eventfd failed", errno);
}

StreamCancel::~StreamCancel() = default;

void StreamCancel::cancel() noexcept {
  cancelled_.store(true);
  const std::uint64_t one = 1;
  // The counter only grows; a full counter is still readable, which is all
  // that the waiters look at.
  [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

bool StreamCancel::cancelled() const noexcept { return cancelled_.load(); }

PipeInputStream::PipeInputStream(Fd fd, std::shared_ptr<StreamCancel> cancel)
    : fd_(std::move(fd)), cancel_(std::move(cancel)) {
  makeNonBlocking(fd_.get());
}

std::size_t PipeInputStream::available() { return bytesAvailable(fd_.get()); }

std::size_t PipeInputStream::read(std::uint8_t* buffer, std::size_t size) {
  if (!fd_.valid()) throw vantle::base::IOException("Stream closed");
  if (cancel_->cancelled()) {
    // Only what the pipe held when the cancel was first seen: a writer that
    // keeps it full must not keep the reader going.
    if (!drainLeft_) drainLeft_ = available();
    if (*drainLeft_ == 0) return 0;
    size = std::min(size, *drainLeft_);
  }
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer, size);
    if (n >= 0) {
      if (drainLeft_) *drainLeft_ -= static_cast<std::size_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throwIoError("read failed", errno);
    if (!waitReady(fd_.get(), POLLIN, *cancel_)) return 0;
  }
}

void PipeInputStream::close() {
  fd_ = Fd();  // never retried: the descriptor is gone either way
}

PipeOutputStream::PipeOutputStream(Fd fd, std::shared_ptr<StreamCancel> cancel)
    : fd_(std::move(fd)), cancel_(std::move(cancel)) {
  makeNonBlocking(fd_.get());
}

void PipeOutputStream::write(const std::uint8_t* data, std::size_t size) {
  if (!fd_.valid()) throw vantle::base::IOException("Stream closed");
  while (size > 0) {
    if (cancel_->cancelled()) throw vantle::base::IOException("Stream closed");
    // MSG_NOSIGNAL exists only for sockets; EPIPE without a signal relies on
    // SIGPIPE being ignored or blocked (the pump threads block it).
    const ssize_t n = ::write(fd_.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) throwIoError("write failed", errno);
      if (!waitReady(fd_.get(), POLLOUT, *cancel_))
        throw vantle::base::IOException("Stream closed");
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void PipeOutputStream::close() { fd_.close(); }

void NullOutputStream::write(const std::uint8_t*, std::size_t) {
  throw vantle::base::IOException("Stream closed");
}

}  // namespace fylo
