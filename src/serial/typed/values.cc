// Text forms and parsing of the built-in value types, and the symbol table.
#include "serial/typed/values.h"

#include <limits>
#include <mutex>
#include <set>

#include "base/error.h"

namespace quarlo {

namespace {

using vantle::base::NumberFormatException;

[[noreturn]] void badNumber(std::string_view text) {
  throw NumberFormatException("For input string: \"" + std::string(text) + "\"");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives each magnitude a single spelling, on which BigInt's memberwise equality relies: "00120"
// becomes "120" and "000" becomes "0".
std::string stripLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// Writes the low `digits` nibbles, highest first, and ignores the bits above them, so callers
// shift a group down without masking it: msb >> 16 with 4 digits writes bits 16 to 31.
void appendHex(std::string& out, std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(value >> (4 * i)) & 0xF]);
}

}  // namespace

std::string Uuid::toString() const {
  std::string out;
  out.reserve(36);
  appendHex(out, msb >> 32, 8);
  out.push_back('-');
  appendHex(out, msb >> 16, 4);
  out.push_back('-');
  appendHex(out, msb, 4);
  out.push_back('-');
  appendHex(out, lsb >> 48, 4);
  out.push_back('-');
  appendHex(out, lsb, 12);
  return out;
}

// Drops the sign of zero, so "-0" equals "0". The digits must arrive without leading zeros, since
// "00" would not match this test.
BigInt::BigInt(bool negative, std::string digits)
    : negative_(negative && digits != "0"), digits_(std::move(digits)) {}

BigInt BigInt::of(std::int64_t value) {
  const bool negative = value < 0;
  // The magnitude of -2^63 does not fit a signed value, so go unsigned.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return BigInt(negative, std::to_string(magnitude));
}

BigInt BigInt::parse(std::string_view text) {
  std::size_t pos = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++pos;
  if (pos == text.size()) badNumber(text);
  for (std::size_t i = pos; i < text.size(); ++i) {
    if (!isDigit(text[i])) badNumber(text);
  }
  return BigInt(text[0] == '-', stripLeadingZeros(text.substr(pos)));
}

std::string BigInt::toString() const { return negative_ ? "-" + digits_ : digits_; }

// Collects the digits without the point and counts those behind it. "-1.50e3" gives digits "150",
// two fraction digits and exponent 3, hence scale 2 - 3 = -1 and the value -150 × 10^1.
BigDecimal BigDecimal::parse(std::string_view text) {
  std::size_t pos = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++pos;
  std::string digits;
  std::int64_t fractionDigits = 0;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    // A second point ends the scan, so "1.2.3" fails the end-of-text check below.
    if (c == '.' && !point) {
      point = true;
    } else if (isDigit(c)) {
      digits.push_back(c);
      if (point) ++fractionDigits;
    } else {
      break;
    }
  }
  if (digits.empty()) badNumber(text);
  std::int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      negativeExponent = text[pos++] == '-';
    }
    if (pos == text.size()) badNumber(text);
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
      // Testing after each digit keeps the sum far from 64-bit overflow however long the text is.
      // An exponent of 2^31 still passes, because the scale is its negation and -2^31 fits 32
      // bits.
      if (exponent > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) badNumber(text);
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (pos != text.size()) badNumber(text);
  const std::int64_t scale = fractionDigits - exponent;
  if (scale < std::numeric_limits<std::int32_t>::min() ||
      scale > std::numeric_limits<std::int32_t>::max()) {
    badNumber(text);
  }
  return BigDecimal(BigInt::parse((text[0] == '-' ? "-" : "") + digits),
                    static_cast<std::int32_t>(scale));
}

std::string BigDecimal::toString() const {
  const std::string& c = unscaled_.magnitude();
  const auto len = static_cast<std::int64_t>(c.size());
  const std::int64_t s = scale_;
  // The power of ten of the first digit: 123 with scale 9 gives 3 - 1 - 9 = -7, written 1.23E-7.
  const std::int64_t adjusted = len - 1 - s;
  std::string out = unscaled_.negative() ? "-" : "";
  if (s == 0) return out + c;
  // 123 with scale 7 has adjusted -5 and is padded to 0.0000123. A negative scale takes the
  // exponent form below, since writing out its zeros would lose the scale.
  if (s > 0 && adjusted >= -6) {
    if (len > s) {
      out.append(c, 0, static_cast<std::size_t>(len - s));
      out.push_back('.');
      out.append(c, static_cast<std::size_t>(len - s));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(s - len), '0');
      out += c;
    }
    return out;
  }
  out.push_back(c[0]);
  if (len > 1) {
    out.push_back('.');
    out.append(c, 1);
  }
  out.push_back('E');
  // `adjusted` is never 0 here: a negative scale makes it at least 1, and a positive scale gets
  // here only when it is below -6.
  out.push_back(adjusted > 0 ? '+' : '-');
  out += std::to_string(adjusted < 0 ? -adjusted : adjusted);
  return out;
}

bool operator==(const BigDecimal& a, const BigDecimal& b) {
  // Compare the digits without trailing zeros and the scales that go with them.
  auto normal = [](const BigDecimal& d, std::int64_t& scale) {
    const std::string& digits = d.unscaled_.magnitude();
    if (digits == "0") {
      scale = 0;
      return std::string_view("0");
    }
    // Each zero cut off lowers the scale by one: "10" with scale 2 becomes "1" with scale 1, the
    // same as 0.1. Zero is handled above, as none of its digits would be kept.
    const std::size_t kept = digits.find_last_not_of('0') + 1;
    scale = d.scale_ - static_cast<std::int64_t>(digits.size() - kept);
    return std::string_view(digits).substr(0, kept);
  };
  std::int64_t scaleA = 0;
  std::int64_t scaleB = 0;
  const std::string_view digitsA = normal(a, scaleA);
  const std::string_view digitsB = normal(b, scaleB);
  return a.unscaled_.negative() == b.unscaled_.negative() && digitsA == digitsB && scaleA == scaleB;
}

namespace {

// The interned names. Never destroyed, so symbols stay valid during exit.
struct SymbolTable {
  std::mutex mutex;
  std::set<std::string, std::less<>> names;
};

SymbolTable& symbolTable() {
  static SymbolTable* table = new SymbolTable();
  return *table;
}

}  // namespace

Symbol::Symbol() : Symbol(of("")) {}

Symbol Symbol::of(std::string_view name) {
  SymbolTable& table = symbolTable();
  const std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.names.find(name);
  if (it == table.names.end()) it = table.names.emplace(name).first;
  // Inserting into a std::set does not move its elements, and no name is erased, so this address
  // identifies the name for good and can be read after the lock is released.
  return Symbol(&*it);
}

Duration Duration::ofNanos(std::int64_t nanos) {
  // -2^63 is the one count whose negation does not fit 64 bits; refusing it keeps the finite range
  // symmetric.
  if (nanos == std::numeric_limits<std::int64_t>::min()) {
    throw vantle::base::requirementFailed("Duration is limited to +-(2^63-1)ns (ca. 292 years)");
  }
  Duration d;
  d.nanos_ = nanos;
  return d;
}

std::string Duration::toString() const {
  switch (kind_) {
    case Kind::PlusInf:
      return "inf";
    case Kind::MinusInf:
      return "-inf";
    case Kind::Undefined:
      return "undef";
    case Kind::Finite:
      break;
  }
  return std::to_string(nanos_);
}

}  // namespace quarlo
