// The few character classes that option names and numbers need, for one
// UTF-16 unit (a supplementary character never belongs to any of them):
// Unicode decimal digits, upper and lower case, simple lower-casing.
#pragma once

namespace clivo::unicode {

/// The value 0-9 of a decimal digit (general category Nd), else -1.
int digitValue(char32_t unit) noexcept;
/// Whether the unit has the Uppercase property.
bool isUpperCase(char32_t unit) noexcept;
/// Whether the unit has the Lowercase property.
bool isLowerCase(char32_t unit) noexcept;
/// The simple lower-case mapping of the unit (itself when it has none).
char32_t toLowerCase(char32_t unit) noexcept;

}  // namespace clivo::unicode
