// The layout steps shared by the 64-bit and 32-bit formatters, and the text
// forms that add the words of the special values.
#include "serial/core/shortest_decimal.h"

namespace quarlo::core {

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

template class DecimalChars<char>;
template class DecimalChars<unsigned char>;
template class DecimalChars<char16_t>;

namespace {

// The words of the values without digits, by their code.
const char* specialText(int code) {
  switch (code) {
    case kPlusZero:
    case kMinusZero:  // after the "-" that toDecimal wrote
      return "0.0";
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

}  // namespace quarlo::core
