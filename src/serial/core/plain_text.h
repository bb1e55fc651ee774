// A word-at-a-time scan over the plain run of a JSON string: the bytes that
// both the parser and the escaping copy unchanged. Eight bytes are checked
// per step; the bytes after the last whole word one by one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarlo::core {

namespace plain_detail {

// stop[asciiOnly][byte]: whether the byte ends a plain run.
struct StopTable {
  bool stop[2][256] = {};
  constexpr StopTable() {
    for (int c = 0; c < 256; ++c) {
      stop[0][c] = c < 0x20 || c == '"' || c == '\\';
      stop[1][c] = stop[0][c] || c >= 0x80;
    }
  }
};
inline constexpr StopTable kStops{};

}  // namespace plain_detail

/// The first position from `i` on (or `n`) of a byte that is a control
/// character (below 0x20), a quote or a backslash, or, when `asciiOnly`, a
/// byte of 0x80 or more. Reads p[i, n) only.
inline std::size_t plainJsonRunEnd(const unsigned char* p, std::size_t i, std::size_t n,
                                   bool asciiOnly) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t k01 = 0x0101010101010101u;
    constexpr std::uint64_t k80 = 0x8080808080808080u;
    const std::uint64_t high = asciiOnly ? k80 : 0;
    while (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, p + i, 8);
      // The high bit of each stop byte; a borrow can mark bytes above a
      // true stop only, so the lowest mark is the first stop.
      const auto zero = [](std::uint64_t v) { return (v - k01) & ~v & k80; };
      const std::uint64_t m = ((x - 0x20 * k01) & ~x & k80) | zero(x ^ (0x22 * k01)) |
                              zero(x ^ (0x5C * k01)) | (x & high);
      if (m) return i + static_cast<std::size_t>(std::countr_zero(m) >> 3);
      i += 8;
    }
  }
  const bool* stop = plain_detail::kStops.stop[asciiOnly ? 1 : 0];
  while (i < n && !stop[p[i]]) ++i;
  return i;
}

}  // namespace quarlo::core
