/*
 * Forwards stream copies to the shared copy loop with a fixed buffer size, and owns the shared
 * empty list.
 */
#include "fsproc/internals.h"

#include "fsproc/transfer.h"

namespace fylo {

namespace {

constexpr std::int32_t kBufferSize = 8192;

}  // namespace

void Internals::transfer0(strevo::InputStream& src, const Sink& sink, bool closeSource) {
  strevo::Internal::copyAll(src, sink, kBufferSize, kBufferSize, 1);
  if (closeSource) src.close();
}

void Internals::transfer(strevo::InputStream& src, strevo::OutputStream& dest) {
  transfer0(
      src, [&dest](const std::uint8_t* buffer, std::size_t count) { dest.write(buffer, count); },
      true);
}

const std::vector<std::string>& Internals::emptyStringArray() noexcept {
  // Built on the first call, so it is ready even for static initialisers in other files.
  static const std::vector<std::string> kEmpty;
  return kEmpty;
}

}  // namespace fylo
