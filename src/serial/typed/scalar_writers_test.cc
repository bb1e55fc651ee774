#include "serial/typed/scalar_writers.h"

#include <gtest/gtest.h>

#include <functional>

#include "serial/core/recording_visitor.h"

namespace quarlo {
namespace {

using core::testing::RecordingVisitor;

// The events that one write sends.
template <class T>
std::string events(const Writer<T>& writer, const T& value) {
  RecordingVisitor out;
  writer.write(out, value);
  return out.joined();
}

TEST(ScalarWriters, SendOneEventWithoutAnIndex) {
  const struct {
    const char* what;
    std::function<std::string()> write;
    std::string expected;
  } cases[] = {
      {"string", [] { return events(StringWriter(), std::string("a b")); }, "str(a b)@-1"},
      {"unit", [] { return events(UnitWriter(), Unit{}); }, "null@-1"},
      {"double", [] { return events(DoubleWriter(), 1.5); }, "f64(1.500000)@-1"},
      {"int", [] { return events(IntWriter(), -7); }, "i32(-7)@-1"},
      {"float", [] { return events(FloatWriter(), 2.5f); }, "f32(2.500000)@-1"},
      {"short", [] { return events(ShortWriter(), std::int16_t{-1}); }, "i32(-1)@-1"},
      {"byte with all bits set", [] { return events(ByteWriter(), static_cast<std::int8_t>(0xFF)); },
       "i32(-1)@-1"},
      {"true", [] { return events(BooleanWriter(), true); }, "true@-1"},
      {"false", [] { return events(BooleanWriter(), false); }, "false@-1"},
      {"char", [] { return events(CharWriter(), u'A'); }, "char(65)@-1"},
      {"uuid", [] { return events(UUIDWriter(), Uuid{0x123e4567e89b12d3, 0xa456426614174000}); },
       "str(123e4567-e89b-12d3-a456-426614174000)@-1"},
      {"long", [] { return events(LongWriter(), std::int64_t{-9223372036854775807 - 1}); },
       "i64(-9223372036854775808)@-1"},
      {"big integer", [] { return events(BigIntWriter(), BigInt::parse("-0099")); }, "str(-99)@-1"},
      {"big decimal", [] { return events(BigDecimalWriter(), BigDecimal::parse("123e-9")); },
       "str(1.23E-7)@-1"},
      {"symbol", [] { return events(SymbolWriter(), Symbol::of("name")); }, "str(name)@-1"},
      {"infinite duration", [] { return events(DurationWriter(), Duration::inf()); },
       "str(inf)@-1"},
      {"negative infinite duration", [] { return events(DurationWriter(), Duration::minusInf()); },
       "str(-inf)@-1"},
      {"undefined duration", [] { return events(DurationWriter(), Duration::undefined()); },
       "str(undef)@-1"},
      {"one second", [] { return events(DurationWriter(), Duration::ofNanos(1000000000)); },
       "str(1000000000)@-1"},
      {"minus five nanoseconds", [] { return events(DurationWriter(), Duration::ofNanos(-5)); },
       "str(-5)@-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.write(), c.expected) << c.what;
}

TEST(ScalarWriters, TextWritersGiveTheirMapKeyText) {
  const auto keyText = [](const auto& writer, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    const auto* keyWriter = dynamic_cast<const SimpleMapKeyWriter<T>*>(&writer.impl());
    return keyWriter ? keyWriter->writeString(value) : std::string("not a key writer");
  };
  EXPECT_EQ(keyText(StringWriter(), std::string("k")), "k");
  EXPECT_EQ(keyText(UUIDWriter(), Uuid{1, 5}), "00000000-0000-0001-0000-000000000005");
  EXPECT_EQ(keyText(BigIntWriter(), BigInt::of(12)), "12");
  EXPECT_EQ(keyText(BigDecimalWriter(), BigDecimal::parse("1.5")), "1.5");
  EXPECT_EQ(keyText(SymbolWriter(), Symbol::of("s")), "s");
  EXPECT_EQ(keyText(DurationWriter(), Duration::ofNanos(3)), "3");
  EXPECT_EQ(keyText(IntWriter(), 1), "not a key writer");
}

TEST(ScalarWriters, AreSharedSingletons) {
  EXPECT_EQ(&StringWriter(), &StringWriter());
  EXPECT_EQ(&IntWriter().impl(), &IntWriter().impl());
  EXPECT_EQ(&DurationWriter().impl(), &DurationWriter().impl());
}

}  // namespace
}  // namespace quarlo
