// The grammar is checked here and the significant digits are reduced to a
// canonical text, which std::from_chars (correctly rounded, locale-free)
// converts; exponents far outside the range are settled before it, so no
// conversion ever sees a huge exponent.
#include "serial/core/float_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/error.h"

namespace quarlo::core {

namespace {

using vantle::base::NumberFormatException;

[[noreturn]] void badText(std::string_view text) {
  throw NumberFormatException("For input string: \"" + std::string(text) + "\"");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The significant digits of a number and the power that places them:
// value = 0.digits × base^order (zero when digits is empty).
struct Mantissa {
  std::string digits;
  std::int64_t order = 0;
};

// Reads digits with at most one point from s[pos...]; leading zeros are
// dropped. Returns false when there is no digit at all.
template <class IsDigit>
bool readMantissa(std::string_view s, std::size_t& pos, IsDigit isDigitOf, Mantissa& m) {
  bool point = false;
  bool anyDigit = false;
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    if (c == '.') {
      if (point) throw NumberFormatException("multiple points");
      point = true;
      continue;
    }
    if (!isDigitOf(c)) break;
    anyDigit = true;
    if (m.digits.empty() && c == '0') {
      if (point) --m.order;
      continue;
    }
    m.digits.push_back(c);
    if (!point) ++m.order;
  }
  return anyDigit;
}

// A signed run of decimal digits, saturated far beyond any useful value.
bool readExponent(std::string_view s, std::size_t& pos, std::int64_t& exponent) {
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  if (pos >= s.size() || !isDigit(s[pos])) return false;
  exponent = 0;
  for (; pos < s.size() && isDigit(s[pos]); ++pos) {
    if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[pos] - '0');
  }
  if (negative) exponent = -exponent;
  return true;
}

// Whether s[pos...] is empty or a single f, F, d or D.
bool atSuffixOrEnd(std::string_view s, std::size_t pos) {
  if (pos == s.size()) return true;
  if (pos + 1 != s.size()) return false;
  const char c = s[pos];
  return c == 'f' || c == 'F' || c == 'd' || c == 'D';
}

// Converts "0.<digits>" scaled by the order with from_chars. `limit` bounds
// |order| in the text's own base: beyond it the value is settled directly.
template <class F>
F convert(const Mantissa& m, std::int64_t order, std::int64_t limit, bool hex, bool negative) {
  F value = 0;
  if (!m.digits.empty()) {
    if (order > limit) {
      value = std::numeric_limits<F>::infinity();
    } else if (order >= -limit) {
      const std::string text = "0." + m.digits + (hex ? "p" : "e") + std::to_string(order);
      const auto r = std::from_chars(text.data(), text.data() + text.size(), value,
                                     hex ? std::chars_format::hex : std::chars_format::general);
      if (r.ec == std::errc::result_out_of_range) {
        value = order > 0 ? std::numeric_limits<F>::infinity() : 0;
      }
    }
  }
  return negative ? -value : value;
}

// s is the trimmed text, whole the text as given (for the failure's message).
template <class F>
F parseHex(std::string_view s, std::string_view whole, std::size_t pos, bool negative) {
  Mantissa m;
  if (!readMantissa(s, pos, isHexDigit, m)) badText(whole);
  if (pos >= s.size() || (s[pos] != 'p' && s[pos] != 'P')) badText(whole);
  ++pos;
  std::int64_t exponent = 0;
  if (!readExponent(s, pos, exponent) || !atSuffixOrEnd(s, pos)) badText(whole);
  return convert<F>(m, 4 * m.order + exponent, 1 << 12, true, negative);
}

template <class F>
F parseNumber(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (begin == end) throw NumberFormatException("empty String");
  const std::string_view s = text.substr(begin, end - begin);

  std::size_t pos = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') ++pos;
  const std::string_view rest = s.substr(pos);
  if (rest == "NaN") return std::numeric_limits<F>::quiet_NaN();
  if (rest == "Infinity") {
    return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  }
  if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return parseHex<F>(s, text, pos + 2, negative);
  }
  Mantissa m;
  if (!readMantissa(s, pos, isDigit, m)) badText(text);
  std::int64_t exponent = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (!readExponent(s, pos, exponent)) badText(text);
  }
  if (!atSuffixOrEnd(s, pos)) badText(text);
  return convert<F>(m, m.order + exponent, 1000, false, negative);
}

}  // namespace

double parseDouble(std::string_view text) { return parseNumber<double>(text); }
float parseFloat(std::string_view text) { return parseNumber<float>(text); }

}  // namespace quarlo::core
