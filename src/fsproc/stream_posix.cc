/*
 * Reads and writes on a descriptor stream first check that it still holds a descriptor, then go to
 * the `fylo` helpers; the memory stream copies from its string and advances a position.
 */
#include <cstring>

#include "base/error.h"
#include "fsproc/stream.h"

namespace strevo {

std::size_t FdInputStream::available() { return fylo::bytesAvailable(fd_.get()); }

std::size_t FdInputStream::read(std::uint8_t* buffer, std::size_t size) {
  if (!fd_.valid()) throw vantle::base::IOException("Stream closed");
  return fylo::readSome(fd_.get(), buffer, size);
}

void FdInputStream::close() {
  fd_ = fylo::Fd();  // never retried: the descriptor is gone either way
}

void FdOutputStream::write(const std::uint8_t* data, std::size_t size) {
  if (!fd_.valid()) throw vantle::base::IOException("Stream closed");
  fylo::writeAll(fd_.get(), data, size);
}

void FdOutputStream::close() { fd_.close(); }

std::size_t MemoryInputStream::read(std::uint8_t* buffer, std::size_t size) {
  // With 3 bytes held and a 2-byte buffer, successive reads give 2, 1, then 0, which signals end
  // of stream.
  const std::size_t n = std::min(size, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace strevo
