// Base visitors: SimpleVisitor refuses every kind its reader does not accept
// with a fixed message; NoOpVisitor accepts and discards anything;
// StringVisitor reads a key or one plain value as text.
#pragma once

#include <string>

#include "serial/core/visitor.h"

namespace quarlo::core {

/// A reader that refuses, with `Abort`(expectedMsg() + " got <kind>"), every
/// event it does not override; visitNull returns the null result (J{}).
/// visitFloat64CharParts keeps the default, so parsed numbers are refused
/// with " got number".
template <class T, class J>
class SimpleVisitor : public Visitor<T, J> {
 public:
  /// What the reader expects, such as "expected string".
  virtual std::string expectedMsg() const = 0;

  ArrVisitorPtr<T, J> visitArray(std::int32_t, std::int32_t) override { refuse(" got sequence"); }
  J visitBinary(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override {
    refuse(" got binary");
  }
  J visitChar(char16_t, std::int32_t) override { refuse(" got char"); }
  J visitExt(std::int8_t, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override {
    refuse(" got ext");
  }
  J visitFalse(std::int32_t) override { refuse(" got boolean"); }
  J visitFloat32(float, std::int32_t) override { refuse(" got float32"); }
  J visitFloat64(double, std::int32_t) override { refuse(" got float64"); }
  J visitFloat64String(std::string_view, std::int32_t) override { refuse(" got float64 string"); }
  J visitFloat64StringParts(std::string_view, std::int32_t, std::int32_t, std::int32_t) override {
    refuse(" got number");
  }
  J visitInt32(std::int32_t, std::int32_t) override { refuse(" got int32"); }
  J visitInt64(std::int64_t, std::int32_t) override { refuse(" got int64"); }
  J visitNull(std::int32_t) override { return J{}; }
  ObjVisitorPtr<T, J> visitObject(std::int32_t, bool, std::int32_t) override {
    refuse(" got dictionary");
  }
  J visitString(std::string_view, std::int32_t) override { refuse(" got string"); }
  J visitTrue(std::int32_t) override { refuse(" got boolean"); }
  J visitUInt64(std::uint64_t, std::int32_t) override { refuse(" got uint64"); }

 protected:
  [[noreturn]] void refuse(const char* got) const { throw Abort(expectedMsg() + got); }
};

/// Accepts any value, of any shape, and returns nothing (the empty Any).
class NoOpVisitor final : public AnyVisitor {
 public:
  /// The shared, stateless instance.
  static NoOpVisitor& instance();

  ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t) override;
  Any visitBinary(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override {
    return {};
  }
  Any visitChar(char16_t, std::int32_t) override { return {}; }
  Any visitExt(std::int8_t, const std::uint8_t*, std::int32_t, std::int32_t,
               std::int32_t) override {
    return {};
  }
  Any visitFalse(std::int32_t) override { return {}; }
  Any visitFloat32(float, std::int32_t) override { return {}; }
  Any visitFloat64(double, std::int32_t) override { return {}; }
  Any visitFloat64CharParts(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t) override {
    return {};
  }
  Any visitFloat64String(std::string_view, std::int32_t) override { return {}; }
  Any visitFloat64StringParts(std::string_view, std::int32_t, std::int32_t, std::int32_t) override {
    return {};
  }
  Any visitInt32(std::int32_t, std::int32_t) override { return {}; }
  Any visitInt64(std::int64_t, std::int32_t) override { return {}; }
  Any visitNull(std::int32_t) override { return {}; }
  ObjVisitorPtr<Any, Any> visitObject(std::int32_t, bool, std::int32_t) override;
  Any visitString(std::string_view, std::int32_t) override { return {}; }
  Any visitTrue(std::int32_t) override { return {}; }
  Any visitUInt64(std::uint64_t, std::int32_t) override { return {}; }
};

/// Reads a key or a single plain value as text (an Any holding std::string;
/// null gives the empty Any). Refuses containers, byte strings, extension
/// values and numbers in text form with "expected string" + " got <kind>".
class StringVisitor final : public SimpleVisitor<Any, Any> {
 public:
  /// The shared, stateless instance.
  static StringVisitor& instance();

  std::string expectedMsg() const override { return "expected string"; }
  Any visitString(std::string_view s, std::int32_t) override { return std::string(s); }
  Any visitTrue(std::int32_t) override { return std::string("true"); }
  Any visitFalse(std::int32_t) override { return std::string("false"); }
  Any visitChar(char16_t c, std::int32_t) override;
  Any visitInt32(std::int32_t v, std::int32_t) override { return std::to_string(v); }
  Any visitInt64(std::int64_t v, std::int32_t) override { return std::to_string(v); }
  /// The 64 bits read as a signed integer.
  Any visitUInt64(std::uint64_t v, std::int32_t) override {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  Any visitFloat64(double v, std::int32_t) override;
  Any visitFloat32(float v, std::int32_t) override;
};

}  // namespace quarlo::core
