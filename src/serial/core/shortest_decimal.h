// The shortest decimal text of 64-bit and 32-bit binary floating-point values:
// the shortest digits that read back as the same value, closest to it, laid
// out plainly from 10^-3 up to 10^7 (0.001, 1.0, 1234567.0) and as one digit,
// point, digits and exponent outside it (1.0E7, 4.9E-324). The formatters
// write straight into a caller's buffer, with integer arithmetic only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "serial/core/int_text.h"

namespace quarlo::core {

/// Results of `toDecimal`: a text was written, or the value is special.
enum DecimalCode : int {
  kNonSpecial = 0,
  kPlusZero = 1,
  kMinusZero = 2,
  kPlusInfinity = 3,
  kMinusInfinity = 4,
  kNotANumber = 5,
};

/// Room a caller reserves before formatting: the longest texts,
/// -2.2250738585072014E-308 and -1.17549435E-38, fit.
inline constexpr int kDoubleRoom = 24;
inline constexpr int kFloatRoom = 15;

/// The layout shared by both widths: digits, point, exponent, written at
/// out[0], out[1], ... Unit is char, unsigned char or char16_t.
template <class Unit>
class DecimalChars {
 public:
  /// Index of the last unit written; -1 before anything is written.
  int last() const { return last_; }

 protected:
  explicit DecimalChars(Unit* out) : out_(out) {}

  void append(char c) { out_[++last_] = static_cast<Unit>(c); }
  void appendDigit(int d) { append(static_cast<char>('0' + d)); }
  /// The 8 decimal digits of m < 10^8, leading zeros included.
  void append8Digits(int m);
  /// The 8 digits of l unless l is 0, then `removeTrailingZeroes`.
  void lowDigits(int l);
  /// Drops trailing zeros but keeps one digit after the point.
  void removeTrailingZeroes();
  /// "E", "-" for a negative x, then x without leading zeros (|x| < 1000).
  void exponent(int x);
  /// The digit h and the 8 digits of m < 10^8, with the point after the
  /// first e of these nine digits, 0 < e <= 7.
  void plainDigits(int h, int m, int e);

  Unit* out_;
  int last_ = -1;
};

// The digit steps are inline: each formatter runs them once or twice.
template <class Unit>
inline void DecimalChars<Unit>::append8Digits(int m) {
  quarlo::core::write8Digits(out_ + last_ + 1, static_cast<std::uint32_t>(m));
  last_ += 8;
}

template <class Unit>
inline void DecimalChars<Unit>::lowDigits(int l) {
  if (l != 0) append8Digits(l);
  removeTrailingZeroes();
}

template <class Unit>
inline void DecimalChars<Unit>::removeTrailingZeroes() {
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
inline void DecimalChars<Unit>::plainDigits(int h, int m, int e) {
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

/// Formats one 64-bit value at `out`, which has room for kDoubleRoom units.
template <class Unit>
class DoubleToDecimal : public DecimalChars<Unit> {
 public:
  explicit DoubleToDecimal(Unit* out) : DecimalChars<Unit>(out) {}

  /// Writes the shortest decimal text of a finite non-zero v and returns
  /// kNonSpecial; for the special values writes nothing (but "-" for -0.0)
  /// and returns their code.
  int toDecimal(double v);
  /// `toDecimal`(v), then the number of units written.
  int toString(double v) {
    toDecimal(v);
    return this->last_ + 1;
  }

 private:
  int toDecimal(int q, std::uint64_t c, int dk);
  int toChars(std::uint64_t f, int e);
  void toChars1(int h, int m, int l, int e);
  void toChars2(int h, int m, int l, int e);
  void toChars3(int h, int m, int l, int e);
};

/// Formats one 32-bit value at `out`, which has room for kFloatRoom units.
template <class Unit>
class FloatToDecimal : public DecimalChars<Unit> {
 public:
  explicit FloatToDecimal(Unit* out) : DecimalChars<Unit>(out) {}

  /// As DoubleToDecimal::toDecimal, for a 32-bit value.
  int toDecimal(float v);
  /// `toDecimal`(v), then the number of units written.
  int toString(float v) {
    toDecimal(v);
    return this->last_ + 1;
  }

 private:
  int toDecimal(int q, std::uint32_t c, int dk);
  int toChars(std::uint32_t f, int e);
  void toChars1(int h, int l, int e);
  void toChars2(int h, int l, int e);
  void toChars3(int h, int l, int e);
};

/// The formatters over 16-bit code units and over bytes.
using DoubleToDecimalChar = DoubleToDecimal<char16_t>;
using DoubleToDecimalByte = DoubleToDecimal<char>;
using FloatToDecimalChar = FloatToDecimal<char16_t>;
using FloatToDecimalByte = FloatToDecimal<char>;

/// Appends the text of v: its shortest decimal text when finite and
/// non-zero, otherwise "0.0", "-0.0", "Infinity", "-Infinity" or "NaN".
void appendShortestDouble(std::string& out, double v);
/// As appendShortestDouble, for a 32-bit value.
void appendShortestFloat(std::string& out, float v);

/// The text that appendShortestDouble appends.
std::string shortestDouble(double v);
/// The text that appendShortestFloat appends.
std::string shortestFloat(float v);

extern template class DecimalChars<char>;
extern template class DecimalChars<unsigned char>;
extern template class DecimalChars<char16_t>;
extern template class DoubleToDecimal<char>;
extern template class DoubleToDecimal<unsigned char>;
extern template class DoubleToDecimal<char16_t>;
extern template class FloatToDecimal<char>;
extern template class FloatToDecimal<unsigned char>;
extern template class FloatToDecimal<char16_t>;

}  // namespace quarlo::core
