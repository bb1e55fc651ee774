/*
 * Checks the building blocks of the visitor protocol: the type-erased result, the two failure
 * types, the ready-made visitors and the number texts. Order and arguments of events are checked
 * through a recorder that logs them as text, so one joined string shows a whole sequence. Other
 * visitors are driven by hand as a source would do it: open a context, deliver its elements, close
 * it with visitEnd. Refusals are observed as thrown Abort messages.
 */
#include "serial/core/visitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "serial/core/any.h"
#include "serial/core/delegate.h"
#include "serial/core/float_text.h"
#include "serial/core/recording_visitor.h"
#include "serial/core/simple_visitor.h"

namespace quarlo::core {
namespace {

using testing::RecordingVisitor;

TEST(Any, HoldsValuesInlineOrBoxedAndHasAnEmptyState) {
  Any empty;
  EXPECT_TRUE(empty.empty());
  // A null pointer gives the empty state, not a held value of pointer type.
  Any n = nullptr;
  EXPECT_TRUE(n.empty());
  Any i = 42;
  EXPECT_TRUE(i.is<int>());
  // The type must match exactly; an int is not readable as long, even where both have the same
  // size.
  EXPECT_FALSE(i.is<long>());
  EXPECT_EQ(i.get<int>(), 42);
  Any s = std::string(100, 'x');
  Any copy = s;
  EXPECT_EQ(copy.get<std::string>(), std::string(100, 'x'));
  struct Big {
    char bytes[200];
  };
  Any big = Big{};
  Any moved = std::move(big);
  EXPECT_TRUE(big.empty());
  EXPECT_TRUE(moved.is<Big>());
  // A wrong type yields null from tryGet but an exception from get.
  EXPECT_EQ(moved.tryGet<int>(), nullptr);
  EXPECT_THROW(moved.get<int>(), vantle::base::IllegalStateException);
  // Copying left s intact, so take still finds all 100 characters; it moves them out and empties
  // s.
  EXPECT_EQ(s.take<std::string>().size(), 100u);
  EXPECT_TRUE(s.empty());
}

TEST(AbortException, MessageIsClueAndIndex) {
  const struct {
    std::string clue;
    std::int32_t index;
    std::string message;
  } cases[] = {
      {"expected dictionary got sequence", 17, "expected dictionary got sequence at index 17"},
      {"c", -1, "c at index -1"},
  };
  for (const auto& c : cases) {
    AbortException e(c.clue, c.index, 3, 4, nullptr);
    EXPECT_EQ(e.messageOrEmpty(), c.message);
    EXPECT_EQ(e.line(), 3);
    EXPECT_EQ(std::string(e.what()), "quarlo.core.AbortException: " + c.message);
  }
  EXPECT_EQ(Abort("x"), Abort("x"));
  EXPECT_EQ(Abort("x").messageOrEmpty(), "x");
}

TEST(RejectAt, TurnsOnlyRefusalsIntoPositionedErrors) {
  try {
    rejectAt(7, []() -> int { throw Abort("no"); });
    FAIL();
  } catch (const AbortException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "no at index 7");
    EXPECT_EQ(e.index(), 7);
    EXPECT_EQ(e.line(), -1);
    EXPECT_EQ(e.col(), -1);
    // The cause keeps the original Abort, so its type survives the conversion.
    EXPECT_THROW(std::rethrow_exception(e.cause()), Abort);
  }
  EXPECT_THROW(rejectAt(7, []() -> int { throw vantle::base::IOException("x"); }),
               vantle::base::IOException);
}

// Overrides the expectation text alone, so the outcomes below come from the defaults of
// SimpleVisitor.
class ExpectString final : public SimpleVisitor<Any, Any> {
 public:
  std::string expectedMsg() const override { return "expected string"; }
};

TEST(SimpleVisitor, RefusesEveryKindWithItsMessage) {
  ExpectString v;
  const std::uint8_t b[] = {1};
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { v.visitArray(-1, 0); }, "expected string got sequence"},
      {[&] { v.visitObject(-1, true, 0); }, "expected string got dictionary"},
      {[&] { v.visitBinary(b, 0, 1, 0); }, "expected string got binary"},
      {[&] { v.visitChar(u'x', 0); }, "expected string got char"},
      {[&] { v.visitExt(1, b, 0, 1, 0); }, "expected string got ext"},
      {[&] { v.visitTrue(0); }, "expected string got boolean"},
      {[&] { v.visitFalse(0); }, "expected string got boolean"},
      {[&] { v.visitFloat32(1, 0); }, "expected string got float32"},
      {[&] { v.visitFloat64(1, 0); }, "expected string got float64"},
      {[&] { v.visitFloat64String("1", 0); }, "expected string got float64 string"},
      {[&] { v.visitFloat64StringParts("1", -1, -1, 0); }, "expected string got number"},
      {[&] { v.visitFloat64CharParts("12", 0, 2, -1, -1, 0); }, "expected string got number"},
      {[&] { v.visitInt32(1, 0); }, "expected string got int32"},
      {[&] { v.visitInt64(1, 0); }, "expected string got int64"},
      {[&] { v.visitUInt64(1, 0); }, "expected string got uint64"},
      {[&] { v.visitString("s", 0); }, "expected string got string"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const Abort& a) {
      EXPECT_EQ(a.msg(), c.message);
    }
  }
  // Null is the exception among the kinds: it is accepted and gives an empty result.
  EXPECT_TRUE(v.visitNull(0).empty());
}

TEST(Visitor, DefaultCharPartsCopiesTheNumberText) {
  RecordingVisitor r;
  // The slice starts at 1 and has 7 characters, "-12.5e3", leaving out the x and y around it.
  // Positions 3 and 5 count from the slice's start, not the buffer's.
  r.visitFloat64CharParts("x-12.5e3y", 1, 7, 3, 5, 9);
  EXPECT_EQ(r.joined(), "num(-12.5e3,3,5)@9");
}

TEST(Delegate, ForwardsEventsAndContextsAndCopiesCharParts) {
  RecordingVisitor r;
  Delegate<Any, Any> d(r);
  auto arr = d.visitArray(2, 0);
  // The argument is evaluated first, which is why true@1 is logged before value@1.
  arr->visitValue(arr->subVisitor().visitTrue(1), 1);
  arr->visitValue(d.visitFloat64CharParts("12", 0, 2, -1, -1, 2), 2);
  arr->visitEnd(3);
  EXPECT_EQ(r.joined(), "arr(2)@0 true@1 value@1 num(12,-1,-1)@2 value@2 end@3");
}

class Lengths final : public MapReader<Any, Any, Any> {
 public:
  using MapReader::MapReader;
  // Counts the mappings, so the tests can tell a skipped result from a mapped one.
  int calls = 0;
  Any mapNonNullsFunction(Any v) override {
    ++calls;
    return static_cast<int>(v.get<std::string>().size());
  }
};

TEST(MapReader, MapsNonNullResultsAndEveryContainerResult) {
  StringVisitor& sv = StringVisitor::instance();
  Lengths m(sv);
  EXPECT_EQ(m.visitString("abc", 0).get<int>(), 3);
  EXPECT_TRUE(m.visitNull(0).empty());
  // Still 1 after two visits: the null result bypassed the mapping function.
  EXPECT_EQ(m.calls, 1);

  RecordingVisitor r;
  Lengths onRecorder(r);
  // Opening the array maps nothing. The recorder's visitEnd returns the five-character text
  // "end@6", which is mapped once to 5.
  auto arr = onRecorder.visitArray(0, 5);
  EXPECT_EQ(arr->visitEnd(6).get<int>(), 5);  // "end@6"
  EXPECT_EQ(onRecorder.calls, 1);
}

TEST(NoOpVisitor, AcceptsAnyShape) {
  NoOpVisitor& v = NoOpVisitor::instance();
  auto obj = v.visitObject(-1, false, 0);
  // An integer key is allowed because the object was opened with jsonableKeys false.
  obj->visitKeyValue(obj->visitKey(0).visitInt32(1, 0));
  auto inner = obj->subVisitor().visitArray(-1, 0);
  auto deep = inner->subVisitor().visitObject(-1, true, 0);
  EXPECT_TRUE(deep->isObj());
  EXPECT_FALSE(inner->isObj());
  // Contexts close from the inside out, since each visitEnd result is the value handed to the
  // enclosing context.
  inner->visitValue(deep->visitEnd(0), 0);
  obj->visitValue(inner->visitEnd(0), 0);
  EXPECT_TRUE(obj->visitEnd(0).empty());
}

// Integral doubles drop their fraction, so 2.0 gives "2" and -0.0 gives "0", while 2^31, one past
// the int32 maximum, appears with an exponent. The largest uint64 reads as "-1", its bits taken as
// a signed 64-bit integer. As a float, 2^31 needs fewer digits than as a double.
TEST(StringVisitor, ReadsPlainValuesAsText) {
  StringVisitor& v = StringVisitor::instance();
  const struct {
    Any result;
    const char* text;
  } cases[] = {
      {v.visitString("abc", 0), "abc"},
      {v.visitTrue(0), "true"},
      {v.visitFalse(0), "false"},
      {v.visitChar(u'x', 0), "x"},
      {v.visitInt32(-5, 0), "-5"},
      {v.visitInt64(std::numeric_limits<std::int64_t>::min(), 0), "-9223372036854775808"},
      {v.visitUInt64(~std::uint64_t{0}, 0), "-1"},
      {v.visitFloat64(2.0, 0), "2"},
      {v.visitFloat64(-0.0, 0), "0"},
      {v.visitFloat64(2.5, 0), "2.5"},
      {v.visitFloat64(2147483648.0, 0), "2.147483648E9"},
      {v.visitFloat64(std::nan(""), 0), "NaN"},
      {v.visitFloat32(2147483648.0f, 0), "2.1474836E9"},
      {v.visitFloat32(0.5f, 0), "0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result.get<std::string>(), c.text);
  // Null stays an empty result and does not become the text "null".
  EXPECT_TRUE(v.visitNull(0).empty());
  try {
    v.visitArray(-1, 0);
    FAIL();
  } catch (const Abort& a) {
    EXPECT_EQ(a.msg(), "expected string got sequence");
  }
}

// The cases sit on both sides of the layout switch: 0.001 and 1234567.0 are written plainly,
// 1.0e-4 and 1.0e7 with an exponent. Both layouts keep a digit after the point, and unlike
// StringVisitor, negative zero keeps its sign.
TEST(FloatText, ShortestDigitsInTheTwoLayouts) {
  const struct {
    double d;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},           {100.0, "100.0"},
      {0.001, "0.001"},       {1234567.0, "1234567.0"},
      {1.0e7, "1.0E7"},       {1.0e-4, "1.0E-4"},
      {1.25e10, "1.25E10"},   {0.1, "0.1"},
      {4.9e-324, "4.9E-324"}, {-2.5, "-2.5"},
      {1.0e23, "1.0E23"},     {-0.0, "-0.0"},
      {0.0, "0.0"},           {9.223372036854776e18, "9.223372036854776E18"},
  };
  for (const auto& c : cases) EXPECT_EQ(doubleToText(c.d), c.text) << c.text;
  EXPECT_EQ(floatToText(1.0f), "1.0");
  EXPECT_EQ(floatToText(3.0e9f), "3.0E9");
  // Digits must be chosen at float precision; widened to double first, 0.1f would need
  // 0.10000000149011612.
  EXPECT_EQ(floatToText(0.1f), "0.1");
  EXPECT_EQ(floatToText(-std::numeric_limits<float>::infinity()), "-Infinity");
}

}  // namespace
}  // namespace quarlo::core
