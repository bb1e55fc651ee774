/*
 * Calls the conversions of JsVisitor directly, without a parser, and checks the JSON events that
 * result. JsonLog implements the operations JsVisitor leaves to its sinks by forwarding them to a
 * RecordingVisitor, whose joined log is compared with the expected text. One table covers the
 * scalar, byte string and extension conversions; a second test drives an object with number keys
 * through its whole call sequence.
 */
#include "serial/json/js_visitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "serial/core/recording_visitor.h"

namespace quarjson {
namespace {

// A JSON-only sink that logs the JSON events it receives; elements inside its
// containers go to the log's own sub-visitor, so they appear unconverted.
class JsonLog final : public JsVisitor {
 public:
  quarlo::core::testing::RecordingVisitor r;
  ArrPtr visitArray(std::int32_t l, std::int32_t i) override { return r.visitArray(l, i); }
  // Passes true because an object with other keys has already been turned into arrays before it
  // could get here.
  ObjPtr visitJsonableObject(std::int32_t l, std::int32_t i) override {
    return r.visitObject(l, true, i);
  }
  Any visitNull(std::int32_t i) override { return r.visitNull(i); }
  Any visitTrue(std::int32_t i) override { return r.visitTrue(i); }
  Any visitFalse(std::int32_t i) override { return r.visitFalse(i); }
  Any visitFloat64(double d, std::int32_t i) override { return r.visitFloat64(d, i); }
  Any visitFloat64StringParts(std::string_view s, std::int32_t d, std::int32_t e,
                              std::int32_t i) override {
    return r.visitFloat64StringParts(s, d, e, i);
  }
  Any visitString(std::string_view s, std::int32_t i) override { return r.visitString(s, i); }
};

// The integer rows sit on both sides of 2^53, where the number event gives way to a string. Among
// the floats, 2^63 is the first whole value past the integer path, so it comes out in exponent
// form. Floats that take the decimal path lose their index and show -1, while 3.0f keeps its 2.
// Byte elements show as i32 since visitBinary asks the array for its sub-visitor, which here is
// the recorder.
TEST(JsVisitor, TurnsOtherKindsIntoJsonEvents) {
  const std::uint8_t bytes[] = {0xFF, 0x00, 0x7F};
  const std::uint8_t ext[] = {1, 2};
  const struct {
    std::function<void(JsVisitor&)> call;
    const char* events;
  } cases[] = {
      {[](JsVisitor& v) { v.visitInt32(-5, 3); }, "f64(-5.000000)@3"},
      {[](JsVisitor& v) { v.visitInt64(9007199254740992, 1); }, "f64(9007199254740992.000000)@1"},
      {[](JsVisitor& v) { v.visitInt64(9007199254740993, 1); }, "str(9007199254740993)@1"},
      {[](JsVisitor& v) { v.visitInt64(-9007199254740992, 1); }, "f64(-9007199254740992.000000)@1"},
      {[](JsVisitor& v) { v.visitInt64(-9007199254740993, 1); }, "str(-9007199254740993)@1"},
      {[](JsVisitor& v) { v.visitInt64(INT64_MIN, 1); }, "str(-9223372036854775808)@1"},
      {[](JsVisitor& v) { v.visitUInt64(9007199254740992u, 1); }, "f64(9007199254740992.000000)@1"},
      {[](JsVisitor& v) { v.visitUInt64(~0ull, 1); }, "str(18446744073709551615)@1"},
      {[](JsVisitor& v) { v.visitFloat32(3.0f, 2); }, "num(3,-1,-1)@2"},
      {[](JsVisitor& v) { v.visitFloat32(-0.0f, 2); }, "num(0,-1,-1)@2"},
      {[](JsVisitor& v) { v.visitFloat32(1.5f, 2); }, "num(1.5,1,-1)@-1"},
      {[](JsVisitor& v) { v.visitFloat32(9223372036854775808.0f, 2); }, "num(9.223372E18,1,8)@-1"},
      {[](JsVisitor& v) { v.visitFloat32(std::nanf(""), 2); }, "num(NaN,-1,-1)@-1"},
      {[](JsVisitor& v) { v.visitFloat32(-INFINITY, 2); }, "str(-Infinity)@2"},
      {[](JsVisitor& v) { v.visitFloat64String("1.5e3", 4); }, "num(1.5e3,1,3)@-1"},
      {[](JsVisitor& v) { v.visitFloat64String("2E-7", 4); }, "num(2E-7,-1,1)@-1"},
      {[](JsVisitor& v) { v.visitFloat64String("1e5E3", 4); }, "num(1e5E3,-1,3)@-1"},
      {[](JsVisitor& v) { v.visitChar(u'x', 4); }, "str(x)@4"},
      {[&](JsVisitor& v) { v.visitBinary(bytes, 0, 3, 6); },
       "arr(3)@6 i32(-1)@6 value@6 i32(0)@6 value@6 i32(127)@6 value@6 end@6"},
      {[&](JsVisitor& v) { v.visitBinary(bytes, 0, 0, 6); }, "arr(0)@6 end@6"},
      {[&](JsVisitor& v) { v.visitExt(5, ext, 0, 2, 7); },
       "arr(-1)@7 f64(5.000000)@7 value@-1 arr(2)@7 i32(1)@7 value@7 i32(2)@7 value@7 end@7 "
       "value@-1 end@-1"},
  };
  for (const auto& c : cases) {
    // A new log for each row, so events do not pile up across cases.
    JsonLog v;
    c.call(v);
    EXPECT_EQ(v.r.joined(), c.events);
  }
}

// Keys show as f64, unlike the bytes above, because the pairs context returns the JsonLog itself
// and so the integer is converted.
TEST(JsVisitor, ObjectsWithOtherKeysBecomePairs) {
  JsonLog v;
  auto o = v.visitObject(2, false, 0);
  // The argument is evaluated first: visitKey opens the pair, visitInt32 logs the number, and then
  // visitKeyValue adds it under the index given to visitKey.
  o->visitKeyValue(o->visitKey(1).visitInt32(1, 1));
  // Completes the entry: the value is added, the pair ends and the outer array takes it, hence
  // "value@2 end@2 value@2".
  o->visitValue(o->subVisitor().visitString("a", 2), 2);
  o->visitKeyValue(o->visitKey(3).visitInt32(2, 3));
  o->visitValue(o->subVisitor().visitString("b", 4), 4);
  o->visitEnd(5);
  EXPECT_EQ(v.r.joined(),
            "arr(2)@0 arr(2)@1 f64(1.000000)@1 value@1 str(a)@2 value@2 end@2 value@2 arr(2)@3 "
            "f64(2.000000)@3 value@3 str(b)@4 value@4 end@4 value@4 end@5");
  JsonLog empty;
  // Without a key no pair is opened, so only the empty outer array remains.
  empty.visitObject(0, false, 0)->visitEnd(1);
  EXPECT_EQ(empty.r.joined(), "arr(0)@0 end@1");
}

}  // namespace
}  // namespace quarjson
