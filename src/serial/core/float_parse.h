// Decimal and hexadecimal number texts to the nearest 64-bit or 32-bit
// floating-point value, by the platform's grammar for number texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarlo::core {

/// digits x 10^exp10, when the digits (up to 2^53) and the power of ten (up
/// to 10^22 either way) are both exact doubles, so one multiplication or
/// division rounds the value correctly; false, and `out` untouched, for any
/// other pair.
inline bool exactScaledDecimal(std::uint64_t digits, std::int32_t exp10, double& out) noexcept {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits > (std::uint64_t{1} << 53) || exp10 < -22 || exp10 > 22) return false;
  const auto v = static_cast<double>(digits);
  out = exp10 >= 0 ? v * kPowers[exp10] : v / kPowers[-exp10];
  return true;
}

/// The value of a number text, rounded once to the nearest double (ties to
/// even). Characters up to U+0020 at either end are ignored; then an
/// optional sign and "NaN", "Infinity", a decimal number (digits with at
/// most one point, an optional exponent) or a hexadecimal one ("0x",
/// hexadecimal digits with an optional point, a binary exponent "p"), either
/// number with an optional f, F, d or D suffix. Magnitudes beyond the range
/// give infinities, those below it zeros. Throws NumberFormatException:
/// "empty String" for a blank text, "multiple points" for a second point,
/// otherwise `For input string: "<text>"` with the text as given.
double parseDouble(std::string_view text);

/// The same, rounded once straight to the nearest float.
float parseFloat(std::string_view text);

}  // namespace quarlo::core
