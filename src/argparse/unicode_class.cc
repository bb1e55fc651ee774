#include "argparse/unicode_class.h"

#include <locale.h>
#include <clocale>
#include <cwctype>

namespace clivo::unicode {

namespace {

// The zero of every run of ten decimal digits in the Basic Multilingual Plane.
constexpr char32_t kDigitZeros[] = {0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                    0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0,
                                    0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80,
                                    0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900,
                                    0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};

// The C library's Unicode tables, through a locale of its own so that the
// process locale does not matter; null when the library has none.
locale_t unicodeLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return loc;
}

bool inBmpNonAscii(char32_t unit) { return unit >= 0x80 && unit <= 0xFFFF; }

}  // namespace

int detail::digitValueBeyondAscii(char32_t unit) noexcept {
  for (const char32_t zero : kDigitZeros) {
    if (unit >= zero && unit < zero + 10) return static_cast<int>(unit - zero);
  }
  return -1;
}

bool detail::isUpperCaseBeyondAscii(char32_t unit) noexcept {
  const locale_t loc = unicodeLocale();
  return inBmpNonAscii(unit) && loc && iswupper_l(static_cast<wint_t>(unit), loc);
}

bool detail::isLowerCaseBeyondAscii(char32_t unit) noexcept {
  const locale_t loc = unicodeLocale();
  return inBmpNonAscii(unit) && loc && iswlower_l(static_cast<wint_t>(unit), loc);
}

char32_t detail::toLowerCaseBeyondAscii(char32_t unit) noexcept {
  const locale_t loc = unicodeLocale();
  if (!inBmpNonAscii(unit) || !loc) return unit;
  const wint_t lower = towlower_l(static_cast<wint_t>(unit), loc);
  // Only mappings that stay one BMP unit count.
  return lower <= 0xFFFF ? static_cast<char32_t>(lower) : unit;
}

}  // namespace clivo::unicode
