/*
 * Turns text into numbers without exceptions: parseInt narrows what parseLong accepts, so both
 * share one syntax.
 */
#include "daemonclient/numbers.h"

#include <limits>

namespace vantle::client {

std::optional<std::int64_t> parseLong(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  if (pos == text.size()) return std::nullopt;
  // Accumulate negatively, so that the smallest value fits.
  const std::int64_t limit = negative ? std::numeric_limits<std::int64_t>::min()
                                      : -std::numeric_limits<std::int64_t>::max();
  const std::int64_t multmin = limit / 10;
  std::int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, because signed overflow would be undefined.
    if (value < multmin) return std::nullopt;
    value *= 10;
    // Compares without subtracting first, which could overflow. For "9223372036854775808" the
    // value is -9223372036854775800 here and limit + 8 is -9223372036854775799, so it is refused;
    // a final 7 passes.
    if (value < limit + digit) return std::nullopt;
    value -= digit;
  }
  return negative ? value : -value;
}

std::optional<std::int32_t> parseInt(std::string_view text) {
  const std::optional<std::int64_t> value = parseLong(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

// Bytes are compared as unsigned, so those above 127, as in UTF-8 text, are kept. Text of blanks
// only becomes empty.
std::string_view stripControl(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace vantle::client
