#include "fsproc/transfer.h"

#include <algorithm>
#include <memory>

namespace strevo {

namespace {

std::int64_t clampBufferSize(std::size_t available, std::int32_t minSize, std::int32_t maxSize) {
  if (available < static_cast<std::size_t>(minSize)) return minSize;
  return static_cast<std::int64_t>(std::min(available, static_cast<std::size_t>(maxSize)));
}

}  // namespace

void Internal::copyAll(InputStream& src, const Sink& sink, std::int32_t minSize,
                       std::int32_t maxSize, std::int32_t growthFactor) {
  // Bounds that meet leave nothing for what `src` reports to decide: it is
  // not asked (for a file, that is one system call less).
  std::int64_t length =
      minSize == maxSize ? minSize : clampBufferSize(src.available(), minSize, maxSize);
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
  // 64 bits: a copy of more than 2 GiB must not wrap the running total.
  std::int64_t total = 0;
  for (;;) {
    const std::size_t n = src.read(buffer.get(), static_cast<std::size_t>(length));
    if (n == 0) break;
    sink(buffer.get(), n);
    total += static_cast<std::int64_t>(n);
    if (total > length * growthFactor && length < maxSize) {
      length = std::clamp<std::int64_t>(length * 2, minSize, maxSize);
      buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
    }
  }
}

void Internal::transfer0(InputStream& src, const Sink& sink, std::int32_t minSize,
                         std::int32_t maxSize, std::int32_t growthFactor) {
  copyAll(src, sink, minSize, maxSize, growthFactor);
  src.close();
}

void Internal::transfer(InputStream& src, OutputStream& dest) {
  transfer0(
      src, [&dest](const std::uint8_t* buffer, std::size_t count) { dest.write(buffer, count); },
      64, 65536, 4);
}

}  // namespace strevo
