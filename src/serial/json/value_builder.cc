// The companion visitor of Value: builds a tree from events. Integral number
// texts shorter than 19 units are read as integers, all others by correctly
// rounded decimal-to-float conversion, so every integral text gives the
// nearest 64-bit float.
#include <charconv>
#include <cstdlib>
#include <memory>

#include "base/error.h"
#include "serial/core/float_parse.h"
#include "serial/core/parse_utils.h"
#include "serial/core/simple_visitor.h"
#include "serial/json/js_visitor.h"
#include "serial/json/value.h"

namespace quarjson {

namespace {

// The value of a plain integer text (optional "-", digits), or false when
// the text is anything else.
bool smallInteger(std::string_view s, std::int64_t& out) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) i = 1;
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  out = negative ? -v : v;
  return true;
}

// The value of a JSON number text whose digits, read as one integer, stay
// within 2^53 and whose decimal exponent is at most 22 in size: both the
// integer and the power of ten are exact doubles, so one multiplication or
// division rounds the result correctly. False for every other text.
bool exactDecimal(std::string_view s, double& out) {
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  const std::size_t n = s.size();
  std::size_t i = n > 0 && s[0] == '-' ? 1 : 0;
  const bool negative = i == 1;
  auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  std::uint64_t m = 0;
  int exp10 = 0;
  // Integer digits, then fraction digits; each run must be non-empty.
  for (int part = 0; part < 2; ++part) {
    if (!digit(i)) return false;
    for (; digit(i); ++i) {
      m = m * 10 + static_cast<unsigned>(s[i] - '0');
      if (m > kExact) return false;
      exp10 -= part;
    }
    if (part == 1 || i == n || s[i] != '.') break;
    ++i;
  }
  if (i < n) {
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    const bool down = i < n && s[i] == '-';
    if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
    if (!digit(i)) return false;
    int e = 0;
    for (; digit(i); ++i) {
      e = e * 10 + (s[i] - '0');
      if (e > 1000) return false;
    }
    if (i != n) return false;
    exp10 += down ? -e : e;
  }
  double v;
  if (!quarlo::core::exactScaledDecimal(m, exp10, v)) return false;
  out = negative ? -v : v;
  return true;
}

double decimalToDouble(std::string_view s) {
  double d = 0;
  if (exactDecimal(s, d)) return d;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  if (r.ptr != s.data() + s.size() || s.empty()) {
    throw vantle::base::NumberFormatException("For input string: \"" + std::string(s) + "\"");
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, as the JVM's conversion;
    // strtod (the process runs in the C locale) reports both that way.
    return std::strtod(std::string(s).c_str(), nullptr);
  }
  return d;
}

class Builder;
Builder& theBuilder();

class ArrBuilder final : public quarlo::core::ArrVisitor<Any, Any> {
 public:
  ArrBuilder() { items_.reserve(4); }
  AnyVisitor& subVisitor() override;
  void visitValue(Any&& v, std::int32_t) override { items_.push_back(v.take<Value>()); }
  Any visitEnd(std::int32_t) override { return Value::fromArr(std::move(items_)); }

 private:
  ArrValue items_;
};

class ObjBuilder final : public quarlo::core::ObjVisitor<Any, Any> {
 public:
  ObjBuilder() { map_.reserve(4); }
  AnyVisitor& visitKey(std::int32_t) override { return quarlo::core::StringVisitor::instance(); }
  void visitKeyValue(Any&& key) override {
    if (std::string* s = key.tryGet<std::string>()) {
      key_ = std::move(*s);
    } else {
      key_ = "null";
    }
  }
  AnyVisitor& subVisitor() override;
  void visitValue(Any&& v, std::int32_t) override { map_.update(std::move(key_), v.take<Value>()); }
  Any visitEnd(std::int32_t) override { return Value::fromObj(std::move(map_)); }

 private:
  ObjValue map_;
  std::string key_;
};

class Builder final : public JsVisitor {
 public:
  ArrPtr visitArray(std::int32_t, std::int32_t) override { return std::make_unique<ArrBuilder>(); }
  ObjPtr visitJsonableObject(std::int32_t, std::int32_t) override {
    return std::make_unique<ObjBuilder>();
  }
  Any visitNull(std::int32_t) override { return Value(); }
  Any visitTrue(std::int32_t) override { return Value::trueValue(); }
  Any visitFalse(std::int32_t) override { return Value::falseValue(); }
  Any visitString(std::string_view s, std::int32_t) override { return Value::fromStr(s); }
  Any visitFloat64(double d, std::int32_t) override { return Value::fromNum(d); }
  Any visitInt32(std::int32_t i, std::int32_t) override { return Value::fromNum(i); }
  Any visitFloat64CharParts(const char* chars, std::int32_t start, std::int32_t length,
                            std::int32_t decIndex, std::int32_t expIndex,
                            std::int32_t index) override {
    // Same result as the default, without copying the text.
    return visitFloat64StringParts(
        std::string_view(chars + start, static_cast<std::size_t>(length)), decIndex, expIndex,
        index);
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t) override {
    return Value::fromNum(Value::numberFromText(s, decIndex, expIndex));
  }
};

Builder& theBuilder() {
  static Builder b;
  return b;
}

AnyVisitor& ArrBuilder::subVisitor() { return theBuilder(); }
AnyVisitor& ObjBuilder::subVisitor() { return theBuilder(); }

}  // namespace

AnyVisitor& Value::builder() { return theBuilder(); }

double Value::numberFromText(std::string_view s, std::int32_t decIndex, std::int32_t expIndex) {
  if (decIndex == -1 && expIndex == -1 && s.size() < 19) {
    std::int64_t v;
    if (smallInteger(s, v)) return static_cast<double>(v);
    return static_cast<double>(quarlo::core::ParseUtils::parseIntegralNum(s, -1, -1, -1));
  }
  return decimalToDouble(s);
}

}  // namespace quarjson
