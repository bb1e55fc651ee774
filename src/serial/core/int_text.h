// Decimal digits of integers written straight into a caller's buffer, two
// digits per step: the renderers' path for whole numbers (ids, counts).
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace quarlo::core {

namespace int_text_detail {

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

}  // namespace int_text_detail

/// The number of decimal digits of v (1 for 0).
inline int decimalLength(std::uint64_t v) noexcept {
  // bit_width * log10(2) is the length or one more than it.
  const int t = (std::bit_width(v | 1) * 1233) >> 12;
  return t + 1 - ((v | 1) < int_text_detail::kPowers[t]);
}

/// Writes the digits of v at `out` (room for 20 units) and returns the end.
template <class Unit, class U>
Unit* writeUnsigned(Unit* out, U v) noexcept {
  static_assert(std::is_unsigned_v<U>);
  Unit* const end = out + decimalLength(v);
  Unit* w = end;
  while (v >= 100) {
    const unsigned r = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    w -= 2;
    w[0] = static_cast<Unit>(int_text_detail::kDigitPairs[r]);
    w[1] = static_cast<Unit>(int_text_detail::kDigitPairs[r + 1]);
  }
  if (v >= 10) {
    const unsigned r = static_cast<unsigned>(v) * 2;
    w[-2] = static_cast<Unit>(int_text_detail::kDigitPairs[r]);
    w[-1] = static_cast<Unit>(int_text_detail::kDigitPairs[r + 1]);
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
