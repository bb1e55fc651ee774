// The layout steps shared by the 64-bit and 32-bit formatters, and the text
// forms that add the words of the special values.
#include "serial/json/shortest_decimal.h"

namespace quarjson {

namespace {

constexpr std::uint32_t kMask28 = (1U << 28) - 1;

// floor((a + 1) * 2^28 / 10^8) - 1 for a < 10^8: the digits of a as a 28-bit
// fixed-point fraction, so that each multiplication by 10 moves the next digit
// into the integer bits. The division is by a constant (a multiply and shift).
// The products stay below 10 * 2^28 < 2^32.
std::uint32_t fraction28(int a) {
  return static_cast<std::uint32_t>(((static_cast<std::uint64_t>(a) + 1) << 28) / 100000000) - 1;
}

}  // namespace

template <class Unit>
void DecimalChars<Unit>::append8Digits(int m) {
  std::uint32_t y = fraction28(m);
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t t = 10 * y;
    appendDigit(static_cast<int>(t >> 28));
    y = t & kMask28;
  }
}

template <class Unit>
void DecimalChars<Unit>::lowDigits(int l) {
  if (l != 0) append8Digits(l);
  removeTrailingZeroes();
}

template <class Unit>
void DecimalChars<Unit>::removeTrailingZeroes() {
  while (out_[last_] == '0') --last_;
  // Every text has a digit after the point; it is the only digit left there.
  if (out_[last_] == '.') ++last_;
}

template <class Unit>
void DecimalChars<Unit>::exponent(int x) {
  append('E');
  if (x < 0) {
    append('-');
    x = -x;
  }
  if (x < 10) {
    appendDigit(x);
    return;
  }
  if (x >= 100) {
    const int d = (x * 1311) >> 17;  // x / 100 for x < 1000
    appendDigit(d);
    x -= 100 * d;
  }
  const int d = (x * 103) >> 10;  // x / 10 for x < 100
  appendDigit(d);
  appendDigit(x - 10 * d);
}

template <class Unit>
void DecimalChars<Unit>::plainDigits(int h, int m, int e) {
  appendDigit(h);
  std::uint32_t y = fraction28(m);
  int i = 1;
  for (; i < e; ++i) {
    const std::uint32_t t = 10 * y;
    appendDigit(static_cast<int>(t >> 28));
    y = t & kMask28;
  }
  append('.');
  for (; i <= 8; ++i) {
    const std::uint32_t t = 10 * y;
    appendDigit(static_cast<int>(t >> 28));
    y = t & kMask28;
  }
}

template class DecimalChars<char>;
template class DecimalChars<unsigned char>;
template class DecimalChars<char16_t>;

namespace {

// The words of the values without digits, by their code.
const char* specialText(int code) {
  switch (code) {
    case kPlusZero:
      return "0.0";
    case kMinusZero:
      return "0.0";  // after the "-" that toDecimal wrote
    case kPlusInfinity:
      return "Infinity";
    case kMinusInfinity:
      return "-Infinity";
    default:
      return "NaN";
  }
}

template <class Formatter, class Value>
void appendText(std::string& out, Value v, int room) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(room));
  Formatter formatter(out.data() + start);
  const int code = formatter.toDecimal(v);
  out.resize(start + static_cast<std::size_t>(formatter.last() + 1));
  if (code != kNonSpecial) out += specialText(code);
}

}  // namespace

void appendShortestDouble(std::string& out, double v) {
  appendText<DoubleToDecimalByte>(out, v, kDoubleRoom);
}

void appendShortestFloat(std::string& out, float v) {
  appendText<FloatToDecimalByte>(out, v, kFloatRoom);
}

std::string shortestDouble(double v) {
  std::string text;
  appendShortestDouble(text, v);
  return text;
}

std::string shortestFloat(float v) {
  std::string text;
  appendShortestFloat(text, v);
  return text;
}

}  // namespace quarjson
