// The few character classes that option names and numbers need, for one
// UTF-16 unit (a supplementary character never belongs to any of them):
// Unicode decimal digits, upper and lower case, simple lower-casing.
#pragma once

namespace clivo::unicode {

namespace detail {
// The answers for units beyond ASCII, from the tables.
int digitValueBeyondAscii(char32_t unit) noexcept;
bool isUpperCaseBeyondAscii(char32_t unit) noexcept;
bool isLowerCaseBeyondAscii(char32_t unit) noexcept;
char32_t toLowerCaseBeyondAscii(char32_t unit) noexcept;
}  // namespace detail

// ASCII, which option names and numbers nearly always are, is answered here.

/// The value 0-9 of a decimal digit (general category Nd), else -1.
inline int digitValue(char32_t unit) noexcept {
  if (unit < 0x80) return unit >= '0' && unit <= '9' ? static_cast<int>(unit - '0') : -1;
  return detail::digitValueBeyondAscii(unit);
}
/// Whether the unit has the Uppercase property.
inline bool isUpperCase(char32_t unit) noexcept {
  if (unit < 0x80) return unit >= 'A' && unit <= 'Z';
  return detail::isUpperCaseBeyondAscii(unit);
}
/// Whether the unit has the Lowercase property.
inline bool isLowerCase(char32_t unit) noexcept {
  if (unit < 0x80) return unit >= 'a' && unit <= 'z';
  return detail::isLowerCaseBeyondAscii(unit);
}
/// The simple lower-case mapping of the unit (itself when it has none).
inline char32_t toLowerCase(char32_t unit) noexcept {
  if (unit < 0x80) return (unit >= 'A' && unit <= 'Z') ? unit + 32 : unit;
  return detail::toLowerCaseBeyondAscii(unit);
}

}  // namespace clivo::unicode
