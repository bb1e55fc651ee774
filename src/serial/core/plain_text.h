// A word-at-a-time scan over the plain run of a JSON string: the bytes that
// both the parser and the escaping copy unchanged. Eight bytes are checked
// per step; the bytes after the last whole word one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarlo::core {

/// The first position from `i` on (or `n`) of a byte that is a control
/// character (below 0x20), a quote or a backslash, or, when `asciiOnly`, a
/// byte of 0x80 or more. Reads p[i, n) only.
inline std::size_t plainJsonRunEnd(const unsigned char* p, std::size_t i, std::size_t n,
                                   bool asciiOnly) noexcept {
  constexpr std::uint64_t k01 = 0x0101010101010101u;
  constexpr std::uint64_t k80 = 0x8080808080808080u;
  // Nonzero exactly when some byte of the word is one of the stops.
  auto stops = [asciiOnly](std::uint64_t x) {
    const auto zero = [](std::uint64_t v) { return (v - k01) & ~v & k80; };
    std::uint64_t m = ((x - 0x20 * k01) & ~x & k80) | zero(x ^ (0x22 * k01)) | zero(x ^ (0x5C * k01));
    if (asciiOnly) m |= x & k80;
    return m;
  };
  while (i + 8 <= n) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (stops(x)) break;
    i += 8;
  }
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x20 || c == '"' || c == '\\' || (asciiOnly && c >= 0x80)) break;
  }
  return i;
}

}  // namespace quarlo::core
