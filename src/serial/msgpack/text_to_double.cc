// Number texts to 64-bit floats: the grammar is checked here, the digits are
// converted by std::from_chars (locale-free, correctly rounded).
#include "serial/msgpack/text_to_double.h"

#include <charconv>
#include <limits>
#include <string>

#include "base/error.h"

namespace quarmsg {

namespace {

[[noreturn]] void refuse(std::string_view text) {
  throw vantle::base::NumberFormatException("For input string: \"" + std::string(text) + "\"");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the decimal number at s[pos...], or npos when it is not one.
// Sets `order` to the decimal exponent of its first significant digit plus
// one (the value lies in [10^(order-1), 10^order)), or to the smallest int
// for a zero; saturating, since it only tells huge from tiny.
std::size_t scanDecimal(std::string_view s, std::size_t pos, long long& order) {
  long long intDigits = 0;
  long long leadingZeros = 0;
  bool significant = false;
  std::size_t digits = 0;
  bool afterPoint = false;
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    if (c == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (!isDigit(c)) break;
    ++digits;
    if (!afterPoint) ++intDigits;
    if (c != '0') significant = true;
    if (!significant) ++leadingZeros;
  }
  if (digits == 0) return std::string_view::npos;
  long long exponent = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    if (pos >= s.size() || !isDigit(s[pos])) return std::string_view::npos;
    for (; pos < s.size() && isDigit(s[pos]); ++pos) {
      if (exponent < 1000000000) exponent = exponent * 10 + (s[pos] - '0');
    }
    if (negative) exponent = -exponent;
  }
  order = significant ? exponent + intDigits - leadingZeros : std::numeric_limits<int>::min();
  return pos;
}

}  // namespace

double textToDouble(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (begin == end) throw vantle::base::NumberFormatException("empty String");
  const std::string_view s = text.substr(begin, end - begin);

  std::size_t pos = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') ++pos;
  const std::string_view rest = s.substr(pos);
  if (rest == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (rest == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }

  long long order = 0;
  std::size_t numberEnd = scanDecimal(s, pos, order);
  if (numberEnd == std::string_view::npos) refuse(text);
  std::size_t tail = numberEnd;
  if (tail < s.size() && (s[tail] == 'f' || s[tail] == 'F' || s[tail] == 'd' || s[tail] == 'D')) {
    ++tail;
  }
  if (tail != s.size()) refuse(text);

  double value = 0;
  const auto result = std::from_chars(s.data() + pos, s.data() + numberEnd, value);
  if (result.ec == std::errc::result_out_of_range) {
    value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != s.data() + numberEnd) {
    refuse(text);
  }
  return negative ? -value : value;
}

}  // namespace quarmsg
