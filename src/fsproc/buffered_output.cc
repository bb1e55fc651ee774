/*
 * Keeps `used_` pending bytes at the front of a fixed array, and each call that reaches `out_`
 * empties that array first, so the sink gets bytes in call order.
 */
#include "fsproc/buffered_output.h"

#include <cstring>

namespace strevo {

BufferedOutputStream::BufferedOutputStream(OutputStream& out, std::size_t capacity)
    : out_(out),
      capacity_(capacity),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

void BufferedOutputStream::write(const std::uint8_t* data, std::size_t size) {
  if (size >= capacity_) {
    flushBuffer();
    out_.write(data, size);
    return;
  }
  // `used_` stays at or below `capacity_`, so the subtraction cannot wrap: with capacity 8 and 6
  // used, 2 bytes still fit.
  if (size > capacity_ - used_) flushBuffer();
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
}

void BufferedOutputStream::flushBuffer() {
  if (used_ == 0) return;
  // Emptied before the write: a failing sink must not see the bytes twice.
  const std::size_t n = used_;
  used_ = 0;
  out_.write(buffer_.get(), n);
}

void BufferedOutputStream::flush() {
  flushBuffer();
  out_.flush();
}

void BufferedOutputStream::close() {
  flush();
  out_.close();
}

}  // namespace strevo
