// strevo's byte streams: the small input and output interfaces that file
// operations, child-process pipes, the JSON renderers and the wire transport
// use, with descriptor, memory and string implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fsproc/fd.h"

namespace strevo {

/// A source of bytes.
class InputStream {
 public:
  virtual ~InputStream() = default;
  /// An estimate of how many bytes can be read now without waiting; never
  /// negative.
  virtual std::size_t available() = 0;
  /// Reads up to `size` bytes (size > 0); returns the count read, at least 1,
  /// or 0 at end of stream. Throws `IOException` on failure.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
  /// Releases the source; closing twice does nothing.
  virtual void close() = 0;
};

/// A sink of bytes.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  /// Writes every byte of the slice. Throws `IOException` on failure.
  virtual void write(const std::uint8_t* data, std::size_t size) = 0;
  void write(std::string_view bytes) {
    write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  virtual void flush() = 0;
  /// Flushes and releases the sink; closing twice does nothing.
  virtual void close() = 0;
};

/// Reads a file descriptor; `available` asks the kernel (FIONREAD). An owned
/// descriptor is closed on `close` or destruction, a borrowed one
/// (`fylo::Fd::borrow`) never.
class FdInputStream final : public InputStream {
 public:
  explicit FdInputStream(fylo::Fd fd) noexcept : fd_(std::move(fd)) {}

  std::size_t available() override;
  std::size_t read(std::uint8_t* buffer, std::size_t size) override;
  void close() override;
  int fd() const noexcept { return fd_.get(); }

 private:
  fylo::Fd fd_;
};

/// Writes to a file descriptor, retrying short writes and EINTR. A write to a
/// closed pipe fails with `IOException` (the launcher ignores SIGPIPE). An
/// owned descriptor is closed on `close` or destruction, a borrowed one never.
class FdOutputStream final : public OutputStream {
 public:
  explicit FdOutputStream(fylo::Fd fd) noexcept : fd_(std::move(fd)) {}

  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override;
  void flush() override {}
  void close() override;
  int fd() const noexcept { return fd_.get(); }

 private:
  fylo::Fd fd_;
};

/// Reads from bytes held in memory.
class MemoryInputStream final : public InputStream {
 public:
  explicit MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t available() override { return bytes_.size() - pos_; }
  std::size_t read(std::uint8_t* buffer, std::size_t size) override;
  void close() override { closed_ = true; }
  bool closed() const noexcept { return closed_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

/// Collects the bytes written into a string.
class StringOutputStream final : public OutputStream {
 public:
  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
  }
  void flush() override {}
  void close() override {}
  const std::string& str() const noexcept { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace strevo
