// The 32-bit formatter: the same selection and layout as the 64-bit one, with
// a 64-bit multiplier and one digit and a group of 8 in the layout.
#include <bit>

#include "serial/core/math_utils.h"
#include "serial/core/shortest_decimal.h"

namespace quarlo::core {

namespace {

constexpr int kP = 24;                           // significand bits, hidden bit included
constexpr int kQMin = -149;                      // exponent of the least significant bit
constexpr std::uint32_t kCMin = 1U << (kP - 1);  // smallest normal significand
constexpr std::uint32_t kFractionMask = kCMin - 1;
constexpr int kExponentMask = (1 << 8) - 1;
constexpr std::uint32_t kCTiny = 8;  // subnormals below get one digit more room
constexpr int kDigits = 9;           // digits of the scaled significand
constexpr std::uint64_t kMask32 = (1ULL << 32) - 1;

// The upper bits of the 64 x 64-bit product g * cp from bit 95 on, rounded to
// odd: the lowest bit is set when any discarded bit was.
std::uint64_t rop(std::uint64_t g, std::uint64_t cp) {
  const std::uint64_t x1 = MathUtils::multiplyHigh(g, cp);
  const std::uint64_t vbp = x1 >> 31;
  return vbp | (((x1 & kMask32) + kMask32) >> 32);
}

}  // namespace

template <class Unit>
int FloatToDecimal<Unit>::toDecimal(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t t = bits & kFractionMask;
  const int bq = static_cast<int>(bits >> (kP - 1)) & kExponentMask;
  const bool negative = (bits >> 31) != 0;
  if (bq == kExponentMask) {
    if (t != 0) return kNotANumber;
    return negative ? kMinusInfinity : kPlusInfinity;
  }
  this->last_ = -1;
  if (negative) this->append('-');
  if (bq != 0) {
    // abs(v) = c * 2^-mq
    const int mq = -kQMin + 1 - bq;
    const std::uint32_t c = kCMin | t;
    if (0 < mq && mq < kP) {
      // Integers below 2^23 need no selection: their digits are exact.
      const std::uint32_t f = c >> mq;
      if (f << mq == c) return toChars(f, 0);
    }
    return toDecimal(-mq, c, 0);
  }
  if (t != 0) return t < kCTiny ? toDecimal(kQMin, 10 * t, -1) : toDecimal(kQMin, t, 0);
  return negative ? kMinusZero : kPlusZero;
}

template <class Unit>
int FloatToDecimal<Unit>::toDecimal(int q, std::uint32_t c, int dk) {
  // The rounding interval of c * 2^q in units of 2^(q - 2): [cbl, cbr], its
  // bounds included when c is even (out = 0).
  const std::uint32_t out = c & 1;
  const std::uint64_t cb = static_cast<std::uint64_t>(c) << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (c != kCMin || q == kQMin) {
    cbl = cb - 2;
    k = MathUtils::flog10pow2(q);
  } else {
    // The lower neighbour of a power of two is closer.
    cbl = cb - 1;
    k = MathUtils::flog10threeQuartersPow2(q);
  }
  const int h = q + MathUtils::flog2pow10(-k) + 33;
  const std::uint64_t g = MathUtils::g1(k) + 1;
  const std::uint64_t vb = rop(g, cb << h);
  const std::uint64_t vbl = rop(g, cbl << h);
  const std::uint64_t vbr = rop(g, cbr << h);

  // The candidates have at most 9 digits, so they fit the 32-bit layout.
  const std::uint64_t s = vb >> 2;
  if (s >= 100) {
    // A candidate with one digit fewer, when exactly one lies in the interval.
    const std::uint64_t sp10 = 10 * (s / 10);
    const std::uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    if (upin != wpin) return toChars(static_cast<std::uint32_t>(upin ? sp10 : tp10), k);
  }
  const std::uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  if (uin != win) return toChars(static_cast<std::uint32_t>(uin ? s : t), k + dk);
  // Both or neither: the closer one, the even one on a tie.
  const bool takeS = vb < (s + t) << 1 || (vb == (s + t) << 1 && (s & 1) == 0);
  return toChars(static_cast<std::uint32_t>(takeS ? s : t), k + dk);
}

template <class Unit>
int FloatToDecimal<Unit>::toChars(std::uint32_t f, int e) {
  // Scale f to exactly kDigits digits: the value is 0.d1...d9 * 10^e.
  int len = MathUtils::flog10pow2(32 - std::countl_zero(f));
  if (f >= MathUtils::pow10(len)) len += 1;
  f *= static_cast<std::uint32_t>(MathUtils::pow10(kDigits - len));
  e += len;

  // One digit, then a group of 8; floor(f / 10^8) by a reciprocal.
  const int h = static_cast<int>((static_cast<std::uint64_t>(f) * 1441151881) >> 57);
  const int l = static_cast<int>(f - 100000000U * static_cast<std::uint32_t>(h));
  if (0 < e && e <= 7) {
    toChars1(h, l, e);
  } else if (-3 < e && e <= 0) {
    toChars2(h, l, e);
  } else {
    toChars3(h, l, e);
  }
  return kNonSpecial;
}

template <class Unit>
void FloatToDecimal<Unit>::toChars1(int h, int l, int e) {
  this->plainDigits(h, l, e);
  this->removeTrailingZeroes();
}

template <class Unit>
void FloatToDecimal<Unit>::toChars2(int h, int l, int e) {
  this->appendDigit(0);
  this->append('.');
  for (; e < 0; ++e) this->appendDigit(0);
  this->appendDigit(h);
  this->append8Digits(l);
  this->removeTrailingZeroes();
}

template <class Unit>
void FloatToDecimal<Unit>::toChars3(int h, int l, int e) {
  this->appendDigit(h);
  this->append('.');
  this->append8Digits(l);
  this->removeTrailingZeroes();
  this->exponent(e - 1);
}

template class FloatToDecimal<char>;
template class FloatToDecimal<unsigned char>;
template class FloatToDecimal<char16_t>;

}  // namespace quarlo::core
