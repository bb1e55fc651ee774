// Integer reading: the digits of mantissa and fraction are taken as one digit
// string whose decimal point the exponent shifts; digits after the shifted
// point are dropped (truncation toward zero) and the rest accumulated with an
// overflow check against the 64-bit range.
#include "serial/core/parse_utils.h"

#include <limits>
#include <string>

#include "base/error.h"

namespace quarlo::core {

namespace {

using vantle::base::NumberFormatException;

// Every malformed or out-of-range number ends here, with the whole number text as the message;
// being noreturn, it lets callers continue without an else.
[[noreturn]] void badNumber(std::string_view text) {
  throw NumberFormatException(std::string(text));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The exponent's value, saturated far beyond any useful shift.
std::int64_t readExponent(std::string_view text, std::string_view exp) {
  std::size_t i = 0;
  bool negative = false;
  // A sign is consumed only in first place, so a second one fails the digit check below.
  if (i < exp.size() && (exp[i] == '+' || exp[i] == '-')) negative = exp[i++] == '-';
  if (i == exp.size()) badNumber(text);
  std::int64_t value = 0;
  for (; i < exp.size(); ++i) {
    if (!isDigit(exp[i])) badNumber(text);
    // Once value reaches 10^9 further digits are checked but not added, so it stays below 10^10
    // and cannot overflow, however long the exponent is.
    if (value < 1'000'000'000) value = value * 10 + (exp[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

std::int64_t CharUtils::parseLong(std::string_view cs, std::int32_t start, std::int32_t end) {
  // The sign and order checks come first, so the cast of end to an unsigned size is only reached
  // with a non-negative value.
  if (start < 0 || end < start || static_cast<std::size_t>(end) > cs.size()) {
    throw vantle::base::IndexOutOfBoundsException("begin " + std::to_string(start) + ", end " +
                                                  std::to_string(end) + ", length " +
                                                  std::to_string(cs.size()));
  }
  const std::string_view text =
      cs.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  if (text.empty())
    throw vantle::base::IndexOutOfBoundsException("Index 0 out of bounds for length 0");
  const bool negative = text[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  const std::size_t digits = text.size() - first;
  // Leading zeros count toward the 19 digits. The limit alone does not keep the value in range,
  // since 19 nines exceed 2^63 - 1; the check in the loop does that.
  if (digits < 1 || digits > 19) badNumber(text);
  std::int64_t value = 0;  // accumulated on the negative side
  for (std::size_t i = first; i < text.size(); ++i) {
    if (!isDigit(text[i])) badNumber(text);
    const int d = text[i] - '0';
    // Tests before multiplying, as signed overflow would be undefined. Division truncates toward
    // zero, which gives the smallest value that still fits: with -922337203685477580 so far, d = 8
    // passes and lands exactly on -2^63, while d = 9 makes the bound -922337203685477579 and is
    // refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + d) / 10) badNumber(text);
    value = value * 10 - d;
  }
  if (negative) return value;
  // 2^63 fits only as a negative number, so without a "-" it is out of range and must not be
  // negated.
  if (value == std::numeric_limits<std::int64_t>::min()) badNumber(text);
  return -value;
}

std::int64_t CharUtils::parseIntegralNum(std::string_view cs, std::int32_t start, std::int32_t len,
                                         std::int32_t decIndex, std::int32_t expIndex) {
  const std::string_view text =
      cs.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len));
  if (text.empty())
    throw vantle::base::IndexOutOfBoundsException("Index 0 out of bounds for length 0");
  const std::size_t mantissaEnd = expIndex >= 0 ? static_cast<std::size_t>(expIndex) : text.size();
  const std::size_t intEnd = decIndex >= 0 ? static_cast<std::size_t>(decIndex) : mantissaEnd;
  // Refuses a decimal point placed after the exponent letter and positions beyond the text, before
  // either is used as a loop bound.
  if (intEnd > mantissaEnd || mantissaEnd > text.size()) badNumber(text);
  const bool negative = text[0] == '-';
  const std::size_t intStart = negative ? 1 : 0;
  if (intStart >= intEnd) badNumber(text);
  std::string digits;
  for (std::size_t i = intStart; i < intEnd; ++i) {
    if (!isDigit(text[i])) badNumber(text);
    digits.push_back(text[i]);
  }
  if (decIndex >= 0) {
    // At least one digit must follow the point: "1." has intEnd 1 and mantissaEnd 2, so it is
    // refused.
    if (intEnd + 1 >= mantissaEnd) badNumber(text);
    for (std::size_t i = intEnd + 1; i < mantissaEnd; ++i) {
      if (!isDigit(text[i])) badNumber(text);
      digits.push_back(text[i]);
    }
  }
  // Number of leading digits that form the integer part. "1.25e1" gives digits "125" and point 1 +
  // 1 = 2, hence 12; "5e-1" gives point 0, so the loop below never runs and the result is 0.
  std::int64_t point = static_cast<std::int64_t>(intEnd - intStart);
  if (expIndex >= 0) point += readExponent(text, text.substr(mantissaEnd + 1));

  // Accumulate the digits before the shifted point (zeros past the digits),
  // on the negative side so that -2^63 fits.
  std::int64_t value = 0;
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t i = 0; i < point; ++i) {
    const bool inDigits = i < static_cast<std::int64_t>(digits.size());
    // Zeros appended to zero change nothing, so "0e999999999999999999999" stops here instead of
    // looping billions of times. A nonzero value needs no such stop, because the range check soon
    // ends it.
    if (!inDigits && value == 0) break;
    const int d = inDigits ? digits[static_cast<std::size_t>(i)] - '0' : 0;
    if (value == 0 && d == 0) continue;
    if (value < (kMin + d) / 10) badNumber(text);
    value = value * 10 - d;
  }
  if (negative) return value;
  if (value == kMin) badNumber(text);
  return -value;
}

std::int64_t ParseUtils::parseIntegralNum(std::string_view s, std::int32_t decIndex,
                                          std::int32_t expIndex, std::int32_t) {
  return CharUtils::parseIntegralNum(s, 0, static_cast<std::int32_t>(s.size()), decIndex, expIndex);
}

std::int64_t ParseUtils::parseLong(std::string_view s, std::int32_t start, std::int32_t end) {
  return CharUtils::parseLong(s, start, end);
}

}  // namespace quarlo::core
