// The 64-bit formatter: digit selection by the Schubfach method (the decimals
// of the rounding interval of v scaled by a 126-bit power of ten), then the
// layout by the decimal exponent.
#include <bit>

#include "serial/core/math_utils.h"
#include "serial/core/shortest_decimal.h"

namespace quarlo::core {

namespace {

constexpr int kP = 53;                             // significand bits, hidden bit included
constexpr int kQMin = -1074;                       // exponent of the least significant bit
constexpr std::uint64_t kCMin = 1ULL << (kP - 1);  // smallest normal significand
constexpr std::uint64_t kFractionMask = kCMin - 1;
constexpr int kExponentMask = (1 << 11) - 1;
constexpr std::uint64_t kCTiny = 3;  // subnormals below get one digit more room
constexpr int kDigits = 17;          // digits of the scaled significand
constexpr std::uint64_t kMask63 = (1ULL << 63) - 1;

// The upper 64 bits of the 126 x 64-bit product (g1 * 2^63 + g0) * cp,
// rounded to odd: the lowest bit is set when any discarded bit was.
std::uint64_t rop(std::uint64_t g1, std::uint64_t g0, std::uint64_t cp) {
  const std::uint64_t x1 = MathUtils::multiplyHigh(g0, cp);
  const std::uint64_t y0 = g1 * cp;
  const std::uint64_t y1 = MathUtils::multiplyHigh(g1, cp);
  const std::uint64_t z = (y0 >> 1) + x1;
  const std::uint64_t vbp = y1 + (z >> 63);
  return vbp | (((z & kMask63) + kMask63) >> 63);
}

}  // namespace

template <class Unit>
int DoubleToDecimal<Unit>::toDecimal(double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t t = bits & kFractionMask;
  const int bq = static_cast<int>(bits >> (kP - 1)) & kExponentMask;
  const bool negative = (bits >> 63) != 0;
  if (bq == kExponentMask) {
    if (t != 0) return kNotANumber;
    return negative ? kMinusInfinity : kPlusInfinity;
  }
  this->last_ = -1;
  if (negative) this->append('-');
  if (bq != 0) {
    // abs(v) = c * 2^-mq
    const int mq = -kQMin + 1 - bq;
    const std::uint64_t c = kCMin | t;
    if (0 < mq && mq < kP) {
      // Integers below 2^52 need no selection: their digits are exact.
      const std::uint64_t f = c >> mq;
      if (f << mq == c) return toChars(f, 0);
    }
    return toDecimal(-mq, c, 0);
  }
  if (t != 0) return t < kCTiny ? toDecimal(kQMin, 10 * t, -1) : toDecimal(kQMin, t, 0);
  return negative ? kMinusZero : kPlusZero;
}

template <class Unit>
int DoubleToDecimal<Unit>::toDecimal(int q, std::uint64_t c, int dk) {
  // The rounding interval of c * 2^q in units of 2^(q - 2): [cbl, cbr], its
  // bounds included when c is even (out = 0).
  const std::uint64_t out = c & 1;
  const std::uint64_t cb = c << 2;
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
  const int h = q + MathUtils::flog2pow10(-k) + 2;
  const std::uint64_t g1 = MathUtils::g1(k);
  const std::uint64_t g0 = MathUtils::g0(k);
  const std::uint64_t vb = rop(g1, g0, cb << h);
  const std::uint64_t vbl = rop(g1, g0, cbl << h);
  const std::uint64_t vbr = rop(g1, g0, cbr << h);

  const std::uint64_t s = vb >> 2;
  if (s >= 100) {
    // A candidate with one digit fewer, when exactly one lies in the interval.
    const std::uint64_t sp10 = 10 * (s / 10);
    const std::uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    if (upin != wpin) return toChars(upin ? sp10 : tp10, k);
  }
  const std::uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  if (uin != win) return toChars(uin ? s : t, k + dk);
  // Both or neither: the closer one, the even one on a tie.
  const bool takeS = vb < (s + t) << 1 || (vb == (s + t) << 1 && (s & 1) == 0);
  return toChars(takeS ? s : t, k + dk);
}

template <class Unit>
int DoubleToDecimal<Unit>::toChars(std::uint64_t f, int e) {
  // Scale f to exactly kDigits digits: the value is 0.d1...d17 * 10^e.
  int len = MathUtils::flog10pow2(64 - std::countl_zero(f));
  if (f >= MathUtils::pow10(len)) len += 1;
  f *= MathUtils::pow10(kDigits - len);
  e += len;

  // One digit, then two groups of 8; the divisions by 10^8 are reciprocal
  // multiplications.
  const std::uint64_t hm = MathUtils::multiplyHigh(f, 193428131138340668ULL) >> 20;
  const int l = static_cast<int>(f - 100000000 * hm);
  const int h = static_cast<int>((hm * 1441151881) >> 57);
  const int m = static_cast<int>(hm - 100000000ULL * static_cast<std::uint64_t>(h));
  if (0 < e && e <= 7) {
    toChars1(h, m, l, e);
  } else if (-3 < e && e <= 0) {
    toChars2(h, m, l, e);
  } else {
    toChars3(h, m, l, e);
  }
  return kNonSpecial;
}

template <class Unit>
void DoubleToDecimal<Unit>::toChars1(int h, int m, int l, int e) {
  this->plainDigits(h, m, e);
  this->lowDigits(l);
}

template <class Unit>
void DoubleToDecimal<Unit>::toChars2(int h, int m, int l, int e) {
  this->appendDigit(0);
  this->append('.');
  for (; e < 0; ++e) this->appendDigit(0);
  this->appendDigit(h);
  this->append8Digits(m);
  this->lowDigits(l);
}

template <class Unit>
void DoubleToDecimal<Unit>::toChars3(int h, int m, int l, int e) {
  this->appendDigit(h);
  this->append('.');
  this->append8Digits(m);
  this->lowDigits(l);
  this->exponent(e - 1);
}

template class DoubleToDecimal<char>;
template class DoubleToDecimal<unsigned char>;
template class DoubleToDecimal<char16_t>;

}  // namespace quarlo::core
