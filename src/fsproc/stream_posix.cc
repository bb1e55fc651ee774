#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "fsproc/stream.h"

namespace strevo {

namespace {

[[noreturn]] void ioFailure(const char* what) {
  throw vantle::base::IOException(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

FdInputStream::FdInputStream(int fd, bool owned) : fd_(fd), owned_(owned) {}

FdInputStream::~FdInputStream() {
  if (owned_ && fd_ >= 0) ::close(fd_);  // never retried: the descriptor is gone either way
}

std::size_t FdInputStream::available() {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::size_t FdInputStream::read(std::uint8_t* buffer, std::size_t size) {
  if (fd_ < 0) throw vantle::base::IOException("Stream closed");
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ioFailure("read failed");
  }
}

void FdInputStream::close() {
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FdOutputStream::FdOutputStream(int fd, bool owned) : fd_(fd), owned_(owned) {}

FdOutputStream::~FdOutputStream() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void FdOutputStream::write(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) throw vantle::base::IOException("Stream closed");
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ioFailure("write failed");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FdOutputStream::close() {
  if (owned_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) ioFailure("close failed");
    return;
  }
  fd_ = -1;
}

std::size_t MemoryInputStream::read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min(size, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace strevo
