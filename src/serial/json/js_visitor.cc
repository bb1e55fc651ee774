// The conversions of non-JSON events into JSON events.
#include "serial/json/js_visitor.h"

#include <cmath>
#include <memory>
#include <string>

#include "base/text.h"
#include "serial/core/shortest_decimal.h"

namespace quarjson {

namespace {

// Up to this magnitude a double holds every integer exactly; one more, 9007199254740993, would
// round back to 9007199254740992.
constexpr std::int64_t k2p53 = 9007199254740992;

// An object with keys of any kind, written as an array of [key, value] arrays.
class PairsObjContext final : public quarlo::core::ObjVisitor<Any, Any> {
 public:
  // Takes over the already opened outer array; the owner is only referenced and must outlive this
  // context.
  PairsObjContext(JsVisitor& owner, ArrPtr outer) : owner_(owner), outer_(std::move(outer)) {}
  AnyVisitor& visitKey(std::int32_t index) override {
    // Each key opens a fresh two-element array, which stays open until visitValue closes it.
    // Calling visitKeyValue or visitValue before the first visitKey would use a null pair_.
    pair_ = outer_->subVisitor().visitArray(2, index);
    // visitKeyValue receives no index, so the key's is kept for it.
    lastKeyIndex_ = index;
    // Key and value are both visited by the owner, so they go through its conversions too.
    return owner_;
  }
  void visitKeyValue(Any&& key) override { pair_->visitValue(std::move(key), lastKeyIndex_); }
  AnyVisitor& subVisitor() override { return owner_; }
  void visitValue(Any&& v, std::int32_t index) override {
    pair_->visitValue(std::move(v), index);
    // The pair must be ended first, since its result is the element handed to the outer array.
    outer_->visitValue(pair_->visitEnd(index), index);
  }
  Any visitEnd(std::int32_t index) override { return outer_->visitEnd(index); }

 private:
  JsVisitor& owner_;
  ArrPtr outer_;
  ArrPtr pair_;
  std::int32_t lastKeyIndex_ = -1;
};

}  // namespace

Any JsVisitor::visitInt32(std::int32_t i, std::int32_t index) {
  return visitFloat64(static_cast<double>(i), index);
}

Any JsVisitor::visitInt64(std::int64_t i, std::int32_t index) {
  // Both bounds are compared directly, which avoids negating the smallest 64-bit value.
  if (i >= -k2p53 && i <= k2p53) return visitFloat64(static_cast<double>(i), index);
  return visitString(std::to_string(i), index);
}

Any JsVisitor::visitUInt64(std::uint64_t i, std::int32_t index) {
  if (i <= static_cast<std::uint64_t>(k2p53)) return visitFloat64(static_cast<double>(i), index);
  return visitString(std::to_string(i), index);
}

Any JsVisitor::visitFloat32(float f, std::int32_t index) {
  if (std::isinf(f)) return visitString(f > 0 ? "Infinity" : "-Infinity", index);
  // The upper bound is exclusive because 2^63 does not fit the signed type and the cast below
  // would be undefined. NaN fails the test and falls through to the decimal text.
  if (std::isfinite(f) && f == std::trunc(f) && f >= -9223372036854775808.0f &&
      f < 9223372036854775808.0f) {
    // Going through an integer drops the sign of zero: -0.0f gives "0".
    return visitFloat64StringParts(std::to_string(static_cast<std::int64_t>(f)), -1, -1, index);
  }
  return visitFloat64String(quarlo::core::shortestFloat(f), index);
}

Any JsVisitor::visitFloat64String(std::string_view s, std::int32_t) {
  const auto dot = s.find('.');
  auto exp = s.find('E');
  // A lower-case letter counts only when no "E" exists, so "1e5E3" yields 3, not 1.
  if (exp == std::string_view::npos) exp = s.find('e');
  return visitFloat64StringParts(
      s, dot == std::string_view::npos ? -1 : static_cast<std::int32_t>(dot),
      exp == std::string_view::npos ? -1 : static_cast<std::int32_t>(exp), -1);
}

Any JsVisitor::visitChar(char16_t c, std::int32_t index) {
  std::string s;
  vantle::base::appendUtf16Unit(s, c);
  return visitString(s, index);
}

Any JsVisitor::visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                           std::int32_t index) {
  ArrPtr a = visitArray(len, index);
  for (std::int32_t i = 0; i < len; ++i) {
    AnyVisitor& sub = a->subVisitor();
    // The cast makes 0xFF arrive as -1. The bytes have no positions of their own, so all share the
    // index of the whole value.
    a->visitValue(sub.visitInt32(static_cast<std::int8_t>(bytes[offset + i]), index), index);
  }
  return a->visitEnd(index);
}

Any JsVisitor::visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset,
                        std::int32_t len, std::int32_t index) {
  ArrPtr a = visitArray(-1, index);
  a->visitValue(visitFloat64(tag, index), -1);
  // The inner array is opened and ended before its result is added, so tag 5 with bytes 1 and 2
  // gives [5,[1,2]].
  a->visitValue(visitBinary(bytes, offset, len, index), -1);
  return a->visitEnd(-1);
}

ObjPtr JsVisitor::visitObject(std::int32_t length, bool jsonableKeys, std::int32_t index) {
  if (jsonableKeys) return visitJsonableObject(length, index);
  // The length carries over unchanged, as each entry becomes one element of the outer array.
  return std::make_unique<PairsObjContext>(*this, visitArray(length, index));
}

}  // namespace quarjson
