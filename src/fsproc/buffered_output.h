// An output stream that gathers small writes into one buffer before handing
// them on, so that writing a value piece by piece makes few system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fsproc/stream.h"

namespace strevo {

/// Buffers up to `capacity` bytes in front of `out`. A write that does not
/// fit is preceded by emptying the buffer; one at least as long as the buffer
/// goes straight through. `flush` empties the buffer and flushes `out`;
/// `close` flushes and closes `out`. Failures of `out` propagate.
class BufferedOutputStream final : public OutputStream {
 public:
  explicit BufferedOutputStream(OutputStream& out, std::size_t capacity = 8192);
  BufferedOutputStream(const BufferedOutputStream&) = delete;
  BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;

  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override;
  void flush() override;
  void close() override;
  /// Hands the buffered bytes to `out` without flushing or closing it.
  void flushBuffer();

 private:
  OutputStream& out_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace strevo
