// fylo's one owner of a file descriptor, and the system-call loops over a
// descriptor that every stream, pipe, child process and socket uses.
//
// An I/O failure is a `vantle::base::IOException` whose message reads like the
// streams' texts ("read failed: Broken pipe") and whose cause is a
// `std::system_error` carrying errno, so that a caller tells EPIPE from
// ECONNRESET with `ioErrno` instead of parsing the message.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>

namespace fylo {

/// A move-only owner of one file descriptor. An owned descriptor is closed
/// once, by `close()` or the destructor; a borrowed one (`Fd::borrow`) is
/// never closed by this object.
class Fd {
 public:
  /// Empty (-1).
  Fd() noexcept = default;
  /// Takes ownership of `owned`; the destructor closes it.
  explicit Fd(int owned) noexcept : fd_(owned), owned_(owned >= 0) {}
  /// Refers to `fd` without owning it: never closed by this object.
  static Fd borrow(int fd) noexcept {
    Fd f;
    f.fd_ = fd;
    return f;
  }

  Fd(Fd&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.forget(); }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  /// Closes an owned descriptor, once; a failure is ignored and never retried
  /// (the descriptor is gone either way).
  ~Fd();

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  bool owned() const noexcept { return owned_; }

  /// Closes an owned descriptor now and leaves this empty; a borrowed one is
  /// only forgotten. A failure (other than EINTR, after which the descriptor
  /// is gone) throws `IOException` "close failed: ..." with the errno cause.
  void close();
  /// Gives up ownership: returns the descriptor and leaves this empty.
  int release() noexcept {
    const int fd = fd_;
    forget();
    return fd;
  }

 private:
  void forget() noexcept {
    fd_ = -1;
    owned_ = false;
  }

  int fd_ = -1;
  bool owned_ = false;
};

/// Reads up to `n` bytes (n > 0) into `buf`, retrying EINTR; returns the count
/// read, 0 at end of input. Throws `IOException` "read failed: ...".
std::size_t readSome(int fd, void* buf, std::size_t n);
/// Writes all `n` bytes, looping over short writes and EINTR. Throws
/// `IOException` "write failed: ..." (EPIPE for a closed peer: SIGPIPE is
/// ignored by the launcher).
void writeAll(int fd, const void* buf, std::size_t n);
/// The bytes that can be read now without waiting (FIONREAD); 0 when the
/// descriptor cannot tell.
std::size_t bytesAvailable(int fd);
/// Waits up to `timeoutMillis` (-1: without limit) until `fd` is readable or
/// hung up (POLLIN, POLLHUP or POLLERR); false when the time ran out. Retries
/// EINTR with the remaining time. Throws `IOException` "poll failed: ...".
bool waitReadable(int fd, int timeoutMillis);

/// The errno of an I/O failure raised by these calls (the `std::system_error`
/// that is the exception itself or somewhere in its cause chain), if any.
std::optional<int> ioErrno(const std::exception& e);

/// Throws `IOException` "<what>: <strerror(err)>" whose cause is a
/// `std::system_error` holding `err`: the one shape of a failed system call
/// on a descriptor.
[[noreturn]] void throwIoError(const char* what, int err);

}  // namespace fylo
