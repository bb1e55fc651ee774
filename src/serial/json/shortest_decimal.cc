// The layout steps shared by the 64-bit and 32-bit formatters, and the text
// forms that add the words of the special values.
#include "serial/json/shortest_decimal.h"

#include <bit>
#include <cstring>

#include "serial/core/int_text.h"

namespace quarjson {

template <class Unit>
void DecimalChars<Unit>::append8Digits(int m) {
  quarlo::core::write8Digits(out_ + last_ + 1, static_cast<std::uint32_t>(m));
  last_ += 8;
}

template <class Unit>
void DecimalChars<Unit>::lowDigits(int l) {
  if (l != 0) append8Digits(l);
  removeTrailingZeroes();
}

template <class Unit>
void DecimalChars<Unit>::removeTrailingZeroes() {
  const Unit* o = out_;
  int last = last_;
  if constexpr (sizeof(Unit) == 1 && std::endian::native == std::endian::little) {
    // Eight places at a time: the zeros at the end of the text are the
    // highest bytes of the word that holds its last eight places.
    while (last >= 7) {
      std::uint64_t w;
      std::memcpy(&w, o + last - 7, 8);
      const std::uint64_t z = w ^ 0x3030303030303030u;
      const int zeros = z == 0 ? 8 : std::countl_zero(z) >> 3;
      last -= zeros;
      if (zeros < 8) break;
    }
  }
  while (o[last] == '0') --last;
  // Every text has a digit after the point; it is the only digit left there.
  if (o[last] == '.') ++last;
  last_ = last;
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
  Unit* o = out_ + last_ + 1;
  last_ += 10;
  o[0] = static_cast<Unit>('0' + h);
  if constexpr (sizeof(Unit) == 1 && std::endian::native == std::endian::little) {
    // The eight digits of m as one word; the point goes in after the first
    // e - 1 of them, the others move up one place and the last one out.
    quarlo::core::write8Digits(o + 1, static_cast<std::uint32_t>(m));
    std::uint64_t w;
    std::memcpy(&w, o + 1, 8);
    const int keep = 8 * (e - 1);
    const std::uint64_t low = w & ((std::uint64_t{1} << keep) - 1);
    const std::uint64_t moved = (w >> keep) << (keep + 8);
    const std::uint64_t laid = low | (std::uint64_t{'.'} << keep) | moved;
    std::memcpy(o + 1, &laid, 8);
    o[9] = static_cast<Unit>(w >> 56);
  } else {
    Unit digits[8];
    quarlo::core::write8Digits(digits, static_cast<std::uint32_t>(m));
    for (int i = 1; i < e; ++i) o[i] = digits[i - 1];
    o[e] = '.';
    for (int i = e; i < 9; ++i) o[i + 1] = digits[i - 1];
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
