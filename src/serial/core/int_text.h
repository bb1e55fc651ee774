// Decimal digits of integers written straight into a caller's buffer: up to
// eight digits at once as one word where units are bytes, else two digits per
// step. The renderers' path for whole numbers (ids, counts) and the digit
// groups of the shortest decimal texts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quarlo::core {

namespace detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t kPowers[20] = {1u,
                                              10u,
                                              100u,
                                              1000u,
                                              10000u,
                                              100000u,
                                              1000000u,
                                              10000000u,
                                              100000000u,
                                              1000000000u,
                                              10000000000u,
                                              100000000000u,
                                              1000000000000u,
                                              10000000000000u,
                                              100000000000000u,
                                              1000000000000000u,
                                              10000000000000000u,
                                              100000000000000000u,
                                              1000000000000000000u,
                                              10000000000000000000u};

}  // namespace detail

namespace detail {

inline constexpr bool kWordDigits = std::endian::native == std::endian::little;

// The 8 digits of m < 10^8 as the bytes of a little-endian word, the first
// digit lowest. Both 4-digit halves go into 32-bit lanes, are split into
// 2-digit numbers in 16-bit lanes, then into one digit per byte; no lane
// carries into the next, and the masks drop what shifts in from the lane
// above.
inline std::uint64_t digitWord(std::uint32_t m) noexcept {
  const std::uint64_t halves = (m / 10000) | (std::uint64_t{m % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;
  const std::uint64_t pairs = hundreds | ((halves - 100 * hundreds) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
  return (tens | ((pairs - 10 * tens) << 8)) + 0x3030303030303030u;
}

}  // namespace detail

/// Writes the 8 digits of m < 10^8, leading zeros included, at `out`.
template <class Unit>
void write8Digits(Unit* out, std::uint32_t m) noexcept {
  if constexpr (sizeof(Unit) == 1 && detail::kWordDigits) {
    const std::uint64_t text = detail::digitWord(m);
    std::memcpy(out, &text, 8);
  } else {
    for (int k = 7; k >= 0; --k) {
      out[k] = static_cast<Unit>('0' + m % 10);
      m /= 10;
    }
  }
}

/// The number of decimal digits of v (1 for 0).
inline int decimalLength(std::uint64_t v) noexcept {
  // bit_width * log10(2) is the length or one more than it.
  const int t = (static_cast<int>(std::bit_width(v | 1)) * 1233) >> 12;
  return t + 1 - static_cast<int>((v | 1) < detail::kPowers[t]);
}

/// Writes the digits of v at `out` (room for 20 units) and returns the end.
template <class Unit, class U>
Unit* writeUnsigned(Unit* out, U v) noexcept {
  static_assert(std::is_unsigned_v<U>);
  if (v < 10) {
    *out = static_cast<Unit>('0' + v);
    return out + 1;
  }
  const int length = decimalLength(v);
  if constexpr (sizeof(Unit) == 1 && detail::kWordDigits) {
    if (v < 100000000) {
      // The 8-digit word without its leading zeros; the room is there.
      const std::uint64_t text =
          detail::digitWord(static_cast<std::uint32_t>(v)) >> (8 * (8 - length));
      std::memcpy(out, &text, 8);
      return out + length;
    }
  }
  Unit* const end = out + length;
  Unit* w = end;
  while (v >= 100) {
    const unsigned r = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    w -= 2;
    w[0] = static_cast<Unit>(detail::kDigitPairs[r]);
    w[1] = static_cast<Unit>(detail::kDigitPairs[r + 1]);
  }
  if (v >= 10) {
    const unsigned r = static_cast<unsigned>(v) * 2;
    w[-2] = static_cast<Unit>(detail::kDigitPairs[r]);
    w[-1] = static_cast<Unit>(detail::kDigitPairs[r + 1]);
  } else {
    w[-1] = static_cast<Unit>('0' + v);
  }
  return end;
}

/// Writes v in decimal, "-" first when negative, at `out` (room for 20
/// units) and returns the end.
template <class Unit>
Unit* writeSigned(Unit* out, std::int64_t v) noexcept {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *out++ = static_cast<Unit>('-');
    u = 0 - u;
  }
  if (u <= 0xFFFFFFFFu) return writeUnsigned(out, static_cast<std::uint32_t>(u));
  return writeUnsigned(out, u);
}

}  // namespace quarlo::core
