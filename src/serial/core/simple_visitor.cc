// NoOpVisitor's contexts and StringVisitor's texts of characters and floats.
#include "serial/core/simple_visitor.h"

#include <cmath>
#include <memory>

#include "base/text.h"
#include "serial/core/float_text.h"

namespace quarlo::core {

namespace {

// Elements go back to the shared NoOpVisitor, so nesting of any depth is discarded without keeping
// state; each container still costs one context.
class NoOpArr final : public ArrVisitor<Any, Any> {
 public:
  AnyVisitor& subVisitor() override { return NoOpVisitor::instance(); }
  void visitValue(Any&&, std::int32_t) override {}
  Any visitEnd(std::int32_t) override { return {}; }
};

class NoOpObj final : public ObjVisitor<Any, Any> {
 public:
  AnyVisitor& subVisitor() override { return NoOpVisitor::instance(); }
  AnyVisitor& visitKey(std::int32_t) override { return NoOpVisitor::instance(); }
  void visitKeyValue(Any&&) override {}
  void visitValue(Any&&, std::int32_t) override {}
  Any visitEnd(std::int32_t) override { return {}; }
};

// Whole values of the 32-bit signed range are written as integers.
template <class F>
std::string wholeOrText(F v) {
  // The order matters: NaN and infinities drop out first, and the bounds come before the cast
  // because converting an out-of-range value to int32 is undefined. So 3.0 gives "3" and -0.0
  // gives "0", while 2147483648.0 goes on to the float text.
  if (std::isfinite(v) && v == std::trunc(v) && v >= -2147483648.0 && v < 2147483648.0) {
    return std::to_string(static_cast<std::int32_t>(v));
  }
  // The width is kept because 0.1f widened to double is 0.10000000149..., whose shortest text
  // differs from "0.1".
  if constexpr (std::is_same_v<F, float>) {
    return floatToText(v);
  } else {
    return doubleToText(v);
  }
}

}  // namespace

NoOpVisitor& NoOpVisitor::instance() {
  // Built on first use and shared by all callers, which works because it holds no state.
  static NoOpVisitor visitor;
  return visitor;
}

ArrVisitorPtr<Any, Any> NoOpVisitor::visitArray(std::int32_t, std::int32_t) {
  return std::make_unique<NoOpArr>();
}

ObjVisitorPtr<Any, Any> NoOpVisitor::visitObject(std::int32_t, bool, std::int32_t) {
  return std::make_unique<NoOpObj>();
}

StringVisitor& StringVisitor::instance() {
  static StringVisitor visitor;
  return visitor;
}

Any StringVisitor::visitChar(char16_t c, std::int32_t) {
  std::string s;
  vantle::base::appendUtf16Unit(s, c);
  return s;
}

Any StringVisitor::visitFloat64(double v, std::int32_t) { return wholeOrText(v); }
Any StringVisitor::visitFloat32(float v, std::int32_t) { return wholeOrText(v); }

}  // namespace quarlo::core
