// The built-in scalar readers. Integers of 16, 32 and 64 bits refuse values
// outside their range; bytes and characters keep the low bits of any
// integer, since stored data relies on 255 reading as the byte -1.
#include "serial/typed/scalar_readers.h"

#include <cmath>
#include <limits>
#include <memory>

#include "base/error.h"
#include "base/text.h"
#include "serial/core/float_parse.h"
#include "serial/core/parse_utils.h"
#include "serial/core/shortest_decimal.h"

namespace quarlo {

namespace {

using core::CharUtils;
using core::ParseUtils;
using vantle::base::IllegalArgumentException;
using vantle::base::NumberFormatException;

// Gives a search result the form that visitFloat64StringParts takes for its positions, where -1
// means the character is absent. For "12" both searches give -1; for "1.5E1" they give 1 and 3.
std::int32_t toInt32(std::string_view::size_type pos) {
  return pos == std::string_view::npos ? -1 : static_cast<std::int32_t>(pos);
}

// The value of a JSON number given as characters, cut toward zero.
std::int64_t integralOfChars(const char* chars, std::int32_t start, std::int32_t len,
                             std::int32_t decIndex, std::int32_t expIndex) {
  // The view starts at chars, not at chars + start, because start is handed on as an offset into
  // it. With start 2 and len 3 it spans 5 characters.
  const std::string_view cs(chars, static_cast<std::size_t>(start) + static_cast<std::size_t>(len));
  return CharUtils::parseIntegralNum(cs, start, len, decIndex, expIndex);
}

// A float truncated toward zero to a signed 32-bit integer, saturating at
// the ends of the range; NaN gives 0.
std::int32_t saturatedInt32(double d) {
  // NaN and both ends are settled before the cast, which C++ leaves undefined for a value the
  // integer cannot hold. 1e10 gives 2147483647; 65.9 reaches the cast and gives 65.
  if (std::isnan(d)) return 0;
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(d);
}

// The nearest float of a double; beyond the float range it rounds to the
// largest float or to infinity, as the conversion of any other value does.
float nearestFloat(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float, 2^128 - 2^104, and 2^128. A tie goes to infinity, hence the
  // >= below; 3.4028235677973362e38 lies just under the bound and gives the largest float.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  // NaN needs its own test, since its comparison with kMax is false. Finite doubles past kMax do
  // not go through the cast, because C++ does not define that conversion.
  if (std::isnan(d) || std::fabs(d) <= kMax) return static_cast<float>(d);
  const float magnitude = std::fabs(d) >= kOverflow ? std::numeric_limits<float>::infinity()
                                                    : std::numeric_limits<float>::max();
  return d < 0 ? -magnitude : magnitude;
}

// Readers of 16-, 32- and 64-bit integers: every value outside T's range
// fails with NumberFormatException whose message is the number's text.
template <class T>
class RangedReader final : public NumericReader {
 public:
  std::string expectedMsg() const override { return "expected number"; }
  Any visitInt32(std::int32_t v, std::int32_t) override {
    return fit(v, [v] { return std::to_string(v); });
  }
  Any visitInt64(std::int64_t v, std::int32_t) override {
    return fit(v, [v] { return std::to_string(v); });
  }
  Any visitUInt64(std::uint64_t v, std::int32_t) override {
    // Past the int64 maximum the cast below would turn the value negative, and for a 64-bit T fit
    // would accept it: 2^63 would read as -2^63.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw NumberFormatException(std::to_string(v));
    }
    return fit(static_cast<std::int64_t>(v), [v] { return std::to_string(v); });
  }
  Any visitFloat32(float f, std::int32_t) override {
    return fitFloat(f, [f] { return quarlo::core::shortestFloat(f); });
  }
  Any visitFloat64(double d, std::int32_t) override {
    return fitFloat(d, [d] { return quarlo::core::shortestDouble(d); });
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t index) override {
    // The parser yields a 64-bit integer and fails by itself beyond that width; fit then tests T's
    // range. The message keeps the text as given, so "2.147483648e9" is reported with its
    // exponent.
    return fit(ParseUtils::parseIntegralNum(s, decIndex, expIndex, index),
               [s] { return std::string(s); });
  }
  Any visitFloat64CharParts(const char* chars, std::int32_t start, std::int32_t len,
                            std::int32_t decIndex, std::int32_t expIndex, std::int32_t) override {
    return fit(integralOfChars(chars, start, len, decIndex, expIndex),
               [=] { return std::string(chars + start, static_cast<std::size_t>(len)); });
  }
  Any visitString(std::string_view s, std::int32_t index) override {
    return visitFloat64String(s, index);
  }

 private:
  // For a 64-bit T this test cannot fail, so wider values must be stopped before they get here, as
  // visitUInt64 and the number parser do.
  template <class Text>
  static Any fit(std::int64_t v, Text text) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
      throw NumberFormatException(text());
    }
    return static_cast<T>(v);
  }
  template <class Text>
  static Any fitFloat(double d, Text text) {
    // Must come before the range test, which NaN would fail.
    if (std::isnan(d)) return T{0};
    // 2^(bits-1), exact in a double for every width.
    const double limit = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    // Cutting first admits a fraction past the last integer: for 32 bits, 2147483647.9 becomes
    // 2147483647 and passes.
    const double t = std::trunc(d);
    // The range includes -limit and excludes limit. For 64 bits the maximum becomes 2^63 as a
    // double and adding 1.0 leaves it there, so the strict < still refuses 2^63. Infinities fail
    // as well.
    if (!(t >= -limit && t < limit)) throw NumberFormatException(text());
    return static_cast<T>(t);
  }
};

// Readers that keep the low bits of an integer: floats first become a
// saturated 32-bit integer.
template <class T>
class WrappingReader : public NumericReader {
 public:
  std::string expectedMsg() const override { return "expected number"; }
  Any visitInt32(std::int32_t v, std::int32_t) override { return wrap(v); }
  Any visitInt64(std::int64_t v, std::int32_t) override { return wrap(v); }
  Any visitUInt64(std::uint64_t v, std::int32_t) override { return wrap(v); }
  // The 32-bit step shows in the result: for bytes, the float 1e10 becomes 2147483647, whose low
  // byte reads as -1, while the low byte of 10000000000 itself is 0.
  Any visitFloat32(float f, std::int32_t) override { return wrap(saturatedInt32(f)); }
  Any visitFloat64(double d, std::int32_t) override { return wrap(saturatedInt32(d)); }
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t index) override {
    return wrap(ParseUtils::parseIntegralNum(s, decIndex, expIndex, index));
  }
  Any visitFloat64CharParts(const char* chars, std::int32_t start, std::int32_t len,
                            std::int32_t decIndex, std::int32_t expIndex, std::int32_t) override {
    return wrap(integralOfChars(chars, start, len, decIndex, expIndex));
  }
  Any visitString(std::string_view s, std::int32_t index) override {
    return visitFloat64String(s, index);
  }

 protected:
  template <class V>
  static Any wrap(V v) {
    // Conversion to an unsigned type is modulo 2^64, so a negative value keeps its low bits, and
    // the outer cast takes as many as T has. For bytes, 300 (0x12C) gives 0x2C, or 44, and -129
    // gives 0x7F, or 127.
    return static_cast<T>(static_cast<std::uint64_t>(v));
  }
};

// Numbers wrap to 16 bits as in the base class, but a string is not read as a number: the string
// "65" gives '6', the number 65 gives 'A'.
class CharReaderImpl final : public WrappingReader<char16_t> {
 public:
  std::string expectedMsg() const override { return "expected char"; }
  Any visitChar(char16_t c, std::int32_t) override { return c; }
  // The first UTF-16 unit of the text (a high surrogate for a character
  // outside the basic plane); the rest is ignored.
  Any visitString(std::string_view s, std::int32_t) override {
    if (s.empty()) {
      throw vantle::base::IndexOutOfBoundsException("Index 0 out of bounds for length 0");
    }
    std::size_t pos = 0;
    return vantle::base::firstUtf16Unit(vantle::base::nextCodePoint(s, pos));
  }
};

// Readers of float and double, which round to F where the ranged integer readers refuse. The text
// events ignore the positions of the point and the exponent, because parse works on the whole
// text.
template <class F>
class FloatingReader final : public NumericReader {
 public:
  std::string expectedMsg() const override { return "expected number"; }
  Any visitInt32(std::int32_t v, std::int32_t) override { return static_cast<F>(v); }
  Any visitInt64(std::int64_t v, std::int32_t) override { return static_cast<F>(v); }
  Any visitUInt64(std::uint64_t v, std::int32_t) override {
    // The bits are taken as a signed integer, so values from 2^63 up turn negative; the largest
    // one gives -1.0.
    return static_cast<F>(static_cast<std::int64_t>(v));
  }
  Any visitFloat32(float f, std::int32_t) override { return static_cast<F>(f); }
  Any visitFloat64(double d, std::int32_t) override {
    if constexpr (std::is_same_v<F, float>) {
      return nearestFloat(d);
    } else {
      return d;
    }
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                              std::int32_t) override {
    return parse(s);
  }
  Any visitString(std::string_view s, std::int32_t) override { return parse(s); }

 private:
  // Float text is not read through a double, which would round twice. "1.000000178813934326171874"
  // lies just under the midpoint of two floats; as a double it becomes that midpoint, and the
  // second rounding would go up to 1.0000002 instead of 1.0000001.
  static F parse(std::string_view s) {
    if constexpr (std::is_same_v<F, float>) {
      return core::parseFloat(s);
    } else {
      return core::parseDouble(s);
    }
  }
};

// Integral values of the 32-bit range are written as integers (3.0 is "3"),
// every other value in its shortest decimal text.
template <class F>
std::string floatText(F v) {
  // The range test guards the cast below, and isfinite keeps NaN and the infinities away from it.
  // -0.0 passes and loses its sign, giving "0"; 1e10 is whole but out of range, so it gives
  // "1.0E10".
  if (std::isfinite(v) && v == std::trunc(v) && v >= -2147483648.0 && v < 2147483648.0) {
    return std::to_string(static_cast<std::int32_t>(v));
  }
  if constexpr (std::is_same_v<F, float>) {
    return quarlo::core::shortestFloat(v);
  } else {
    return quarlo::core::shortestDouble(v);
  }
}

// Numbers that arrive as text are copied as written, so "1.50e3" keeps its zero and its exponent,
// whereas float values go through floatText.
class StringReaderImpl final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected string"; }
  Any visitString(std::string_view s, std::int32_t) override { return std::string(s); }
  Any visitChar(char16_t c, std::int32_t) override {
    std::string s;
    vantle::base::appendUtf16Unit(s, c);
    return s;
  }
  Any visitTrue(std::int32_t) override { return std::string("true"); }
  Any visitFalse(std::int32_t) override { return std::string("false"); }
  Any visitInt32(std::int32_t v, std::int32_t) override { return std::to_string(v); }
  Any visitInt64(std::int64_t v, std::int32_t) override { return std::to_string(v); }
  Any visitUInt64(std::uint64_t v, std::int32_t) override {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  Any visitFloat32(float f, std::int32_t) override { return floatText(f); }
  Any visitFloat64(double d, std::int32_t) override { return floatText(d); }
  Any visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                              std::int32_t) override {
    return std::string(s);
  }
  Any visitFloat64CharParts(const char* chars, std::int32_t start, std::int32_t len, std::int32_t,
                            std::int32_t, std::int32_t) override {
    return std::string(chars + start, static_cast<std::size_t>(len));
  }
};

// ASCII letters compared without regard to case.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class BooleanReaderImpl final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected boolean"; }
  Any visitTrue(std::int32_t) override { return true; }
  Any visitFalse(std::int32_t) override { return false; }
  Any visitString(std::string_view s, std::int32_t) override {
    // The whole text is compared without trimming, so " true" with its leading space ends in the
    // exception.
    if (equalsIgnoreCase(s, "true")) return true;
    if (equalsIgnoreCase(s, "false")) return false;
    throw IllegalArgumentException("For input string: \"" + std::string(s) + "\"");
  }
};

// Holds nothing: every key and value, however nested, is skipped.
class UnitObject final : public ObjCtx {
 public:
  // Keys and values go to the shared no-op visitor, and visitKeyValue and visitValue drop what it
  // returns, so this object needs no state and visitEnd can supply the Unit by itself.
  AnyVisitor& subVisitor() override { return core::NoOpVisitor::instance(); }
  AnyVisitor& visitKey(std::int32_t) override { return core::NoOpVisitor::instance(); }
  void visitKeyValue(Any&&) override {}
  void visitValue(Any&&, std::int32_t) override {}
  Any visitEnd(std::int32_t) override { return Unit{}; }
};

class UnitReaderImpl final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected unit"; }
  Any visitNull(std::int32_t) override { return Unit{}; }
  ObjCtxPtr visitObject(std::int32_t, bool, std::int32_t) override {
    return std::make_unique<UnitObject>();
  }
};

// A UUID group: 1 to `width` hexadecimal digits. Longer groups are refused
// rather than cut to their width.
std::uint64_t uuidGroup(std::string_view group, std::size_t width) {
  // width may be at most 16, since each digit takes four bits of the 64-bit result; the UUID
  // groups use 4, 8 and 12.
  if (group.empty() || group.size() > width) {
    throw NumberFormatException("For input string: \"" + std::string(group) + "\"");
  }
  std::uint64_t value = 0;
  for (const char c : group) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) throw NumberFormatException("For input string: \"" + std::string(group) + "\"");
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

class UuidReaderImpl final : public SimpleStringReader<Uuid> {
 public:
  Uuid readString(std::string_view s) const override {
    if (vantle::base::utf16Length(s) > 36) throw IllegalArgumentException("UUID string too large");
    std::size_t dash[5];
    dash[0] = s.find('-');
    for (int i = 1; i < 5; ++i) {
      // A missing dash is carried on as npos. Searching from npos + 1 would wrap to 0 and find the
      // first dash again.
      dash[i] = dash[i - 1] == std::string_view::npos ? dash[i - 1] : s.find('-', dash[i - 1] + 1);
    }
    // Exactly four dashes are required. As a missing one is carried on, dash[3] alone proves the
    // first four, and the fifth search must find nothing.
    if (dash[3] == std::string_view::npos || dash[4] != std::string_view::npos) {
      throw IllegalArgumentException("Invalid UUID string: " + std::string(s));
    }
    const auto group = [&](std::size_t from, std::size_t to, std::size_t width) {
      return uuidGroup(s.substr(from, to - from), width);
    };
    const std::uint64_t g1 = group(0, dash[0], 8);
    const std::uint64_t g2 = group(dash[0] + 1, dash[1], 4);
    const std::uint64_t g3 = group(dash[1] + 1, dash[2], 4);
    const std::uint64_t g4 = group(dash[2] + 1, dash[3], 4);
    const std::uint64_t g5 = group(dash[3] + 1, s.size(), 12);
    // The widths tested by uuidGroup keep the fields from overlapping: g1, g2 and g3 fill 32, 16
    // and 16 bits, g4 and g5 fill 16 and 48. "1-2-3-4-5" gives 0x0000000100020003 and
    // 0x0004000000000005.
    return Uuid{g1 << 32 | g2 << 16 | g3, g4 << 48 | g5};
  }
};

class BigIntReaderImpl final : public SimpleStringReader<BigInt> {
 public:
  BigInt readString(std::string_view s) const override { return BigInt::parse(s); }
};

class BigDecimalReaderImpl final : public SimpleStringReader<BigDecimal> {
 public:
  BigDecimal readString(std::string_view s) const override { return BigDecimal::parse(s); }
};

class SymbolReaderImpl final : public SimpleStringReader<Symbol> {
 public:
  Symbol readString(std::string_view s) const override { return Symbol::of(s); }
};

// The texts that the duration writer produces: "inf", "-inf", "undef" as
// whole texts, anything else a count of nanoseconds.
class DurationReaderImpl final : public SimpleStringReader<Duration> {
 public:
  Duration readString(std::string_view s) const override {
    // The three words must match in full; "inff" goes on to parseLong and fails there as a bad
    // number.
    if (s == "inf") return Duration::inf();
    if (s == "-inf") return Duration::minusInf();
    if (s == "undef") return Duration::undefined();
    return Duration::ofNanos(ParseUtils::parseLong(s, 0, static_cast<std::int32_t>(s.size())));
  }
};

template <class T, class Impl>
const Reader<T>& singleton() {
  // One static exists for each pair of T and Impl, and C++ lets one thread build it while others
  // wait. Reads share the Impl, so it must keep no state of a single read. Any hides the value's
  // type, so the Impl must put a T in it.
  static const Reader<T> reader(std::make_shared<Impl>());
  return reader;
}

}  // namespace

Any NumericReader::visitFloat64String(std::string_view s, std::int32_t index) {
  std::string_view::size_type exp = s.find('E');
  if (exp == std::string_view::npos) exp = s.find('e');
  // A virtual call, so the split text lands in the subclass: RangedReader and WrappingReader use
  // the positions, FloatingReader does not.
  return visitFloat64StringParts(s, toInt32(s.find('.')), toInt32(exp), index);
}

const Reader<Unit>& UnitReader() { return singleton<Unit, UnitReaderImpl>(); }
const Reader<bool>& BooleanReader() { return singleton<bool, BooleanReaderImpl>(); }
const Reader<double>& DoubleReader() { return singleton<double, FloatingReader<double>>(); }
const Reader<std::int32_t>& IntReader() {
  return singleton<std::int32_t, RangedReader<std::int32_t>>();
}
const Reader<float>& FloatReader() { return singleton<float, FloatingReader<float>>(); }
const Reader<std::int16_t>& ShortReader() {
  return singleton<std::int16_t, RangedReader<std::int16_t>>();
}
const Reader<std::int8_t>& ByteReader() {
  return singleton<std::int8_t, WrappingReader<std::int8_t>>();
}
const Reader<std::string>& StringReader() { return singleton<std::string, StringReaderImpl>(); }
const Reader<char16_t>& CharReader() { return singleton<char16_t, CharReaderImpl>(); }
const Reader<Uuid>& UUIDReader() { return singleton<Uuid, UuidReaderImpl>(); }
const Reader<std::int64_t>& LongReader() {
  return singleton<std::int64_t, RangedReader<std::int64_t>>();
}
const Reader<BigInt>& BigIntReader() { return singleton<BigInt, BigIntReaderImpl>(); }
const Reader<BigDecimal>& BigDecimalReader() {
  return singleton<BigDecimal, BigDecimalReaderImpl>();
}
const Reader<Symbol>& SymbolReader() { return singleton<Symbol, SymbolReaderImpl>(); }
const Reader<Duration>& DurationReader() { return singleton<Duration, DurationReaderImpl>(); }

}  // namespace quarlo
