// Reading integers from number texts with integer arithmetic only, so that
// every 64-bit value survives exactly.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarlo::core {

struct CharUtils {
  /// The 64-bit signed integer written in cs[start, end): an optional "-"
  /// and 1 to 19 decimal digits. Throws NumberFormatException (message: the
  /// range's text) for anything else or a value outside the 64-bit range,
  /// IndexOutOfBoundsException for an empty range or one outside cs.
  static std::int64_t parseLong(std::string_view cs, std::int32_t start, std::int32_t end);

  /// The value of the JSON number text cs[start, start + len), truncated
  /// toward zero; decIndex and expIndex are the positions of "." and of the
  /// exponent letter within that text, or -1. The exponent moves the decimal
  /// point (1.5e1 is 15, 15e-1 is 1). Throws NumberFormatException (message:
  /// the text) when the text is not such a number or the value lies outside
  /// the 64-bit signed range.
  static std::int64_t parseIntegralNum(std::string_view cs, std::int32_t start, std::int32_t len,
                                       std::int32_t decIndex, std::int32_t expIndex);
};

struct ParseUtils {
  /// CharUtils::parseIntegralNum over the whole text; index is not used.
  static std::int64_t parseIntegralNum(std::string_view s, std::int32_t decIndex,
                                       std::int32_t expIndex, std::int32_t index);
  /// CharUtils::parseLong over s[start, end).
  static std::int64_t parseLong(std::string_view s, std::int32_t start, std::int32_t end);
};

}  // namespace quarlo::core
