#include "fsproc/internals.h"

#include <memory>

namespace fylo::Internals {

namespace {

constexpr std::size_t kBufferSize = 8192;

}  // namespace

void transfer0(strevo::InputStream& src, const Sink& sink, bool closeSource) {
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
  for (;;) {
    const std::size_t n = src.read(buffer.get(), kBufferSize);
    if (n == 0) break;
    sink(buffer.get(), n);
  }
  if (closeSource) src.close();
}

void transfer(strevo::InputStream& src, strevo::OutputStream& dest) {
  transfer0(
      src, [&dest](const std::uint8_t* buffer, std::size_t count) { dest.write(buffer, count); },
      true);
}

const std::vector<std::string>& emptyStringArray() noexcept {
  static const std::vector<std::string> kEmpty;
  return kEmpty;
}

}  // namespace fylo::Internals
