// Decimal and hexadecimal number texts to the nearest 64-bit or 32-bit
// floating-point value, by the platform's grammar for number texts.
#pragma once

#include <string_view>

namespace quarlo::core {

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
