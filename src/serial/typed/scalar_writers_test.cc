/*
 * Checks the scalar writers at three levels: the single event a value sends, recorded as text; the
 * map key text of the writers that have one; and the JSON text, which is parsed again with the
 * matching reader and compared with the original value. The event and JSON checks are tables of
 * named cases whose std::function entries do their work when the loop calls them. A last test
 * checks that repeated calls of an accessor give the same object.
 */
#include "serial/typed/scalar_writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "serial/core/recording_visitor.h"
#include "serial/json/renderer.h"
#include "serial/json/string_parser.h"
#include "serial/typed/scalar_readers.h"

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

// Several rows show a conversion: the int8_t made from 0xFF must arrive as -1, "-0099" loses its
// leading zeros, and 123e-9 becomes 1.23E-7. The smallest int64_t is spelled as
// -9223372036854775807 - 1 because 9223372036854775808 does not fit the type.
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
      {"byte with all bits set",
       [] { return events(ByteWriter(), static_cast<std::int8_t>(0xFF)); }, "i32(-1)@-1"},
      {"true", [] { return events(BooleanWriter(), true); }, "true@-1"},
      {"false", [] { return events(BooleanWriter(), false); }, "false@-1"},
      {"char", [] { return events(CharWriter(), u'A'); }, "char(65)@-1"},
      {"uuid",
       [] {
         return events(UUIDWriter(), Uuid{0x123e4567e89b12d3, 0xa456426614174000});
       },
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
  // decay_t strips the const and the reference from the argument's type. With them left on, the
  // cast would name a different SimpleMapKeyWriter instance and find nothing.
  const auto keyText = [](const auto& writer, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    const auto* keyWriter = dynamic_cast<const SimpleMapKeyWriter<T>*>(&writer.impl());
    return keyWriter ? keyWriter->writeString(value) : std::string("not a key writer");
  };
  EXPECT_EQ(keyText(StringWriter(), std::string("k")), "k");
  // Leading zeros are kept: 1 fills the first three groups as 16 digits, and 5 the last two.
  EXPECT_EQ(keyText(UUIDWriter(), Uuid{1, 5}), "00000000-0000-0001-0000-000000000005");
  EXPECT_EQ(keyText(BigIntWriter(), BigInt::of(12)), "12");
  EXPECT_EQ(keyText(BigDecimalWriter(), BigDecimal::parse("1.5")), "1.5");
  EXPECT_EQ(keyText(SymbolWriter(), Symbol::of("s")), "s");
  EXPECT_EQ(keyText(DurationWriter(), Duration::ofNanos(3)), "3");
  // IntWriter is made by makeWriter from a function, not from a SimpleMapKeyWriter class, so the
  // cast gives null.
  EXPECT_EQ(keyText(IntWriter(), 1), "not a key writer");
}

// Writes the value as JSON, checks the text and reads it back.
template <class T>
std::function<void()> roundTrip(const Writer<T>& writer, const Reader<T>& reader, T value,
                                std::string json) {
  // [=] copies the objects behind the reference parameters, so the returned function holds its own
  // writer, reader, value and expected text.
  return [=] {
    quarjson::StringRenderer out;
    writer.write(out, value);
    EXPECT_EQ(out.text(), json);
    const Any back = quarjson::StringParser::parse(out.text(), reader.visitor());
    // Equality is exact, also for floating point: 0.1 must be printed with enough digits to give
    // back the same double. The undefined duration passes only if == holds between two undefined
    // durations.
    EXPECT_TRUE(back.get<T>() == value);
  };
}

TEST(ScalarCodecs, ReadBackWhatTheyWriteAsJson) {
  const struct {
    const char* what;
    std::function<void()> check;
  } cases[] = {
      {"string",
       roundTrip(StringWriter(), StringReader(), std::string("\xC3\xA4\"x"), "\"\xC3\xA4\\\"x\"")},
      {"unit", roundTrip(UnitWriter(), UnitReader(), Unit{}, "null")},
      {"double", roundTrip(DoubleWriter(), DoubleReader(), 0.1, "0.1")},
      {"large double", roundTrip(DoubleWriter(), DoubleReader(), -1e300, "-1.0E300")},
      {"infinite double", roundTrip(DoubleWriter(), DoubleReader(),
                                    -std::numeric_limits<double>::infinity(), "\"-Infinity\"")},
      {"int", roundTrip(IntWriter(), IntReader(), std::int32_t{-2147483647 - 1}, "-2147483648")},
      {"float", roundTrip(FloatWriter(), FloatReader(), 0.1f, "0.1")},
      {"short", roundTrip(ShortWriter(), ShortReader(), std::int16_t{-32768}, "-32768")},
      {"byte", roundTrip(ByteWriter(), ByteReader(), std::int8_t{-128}, "-128")},
      {"boolean", roundTrip(BooleanWriter(), BooleanReader(), false, "false")},
      {"char", roundTrip(CharWriter(), CharReader(), u'\u00E9', "\"\xC3\xA9\"")},
      {"uuid", roundTrip(UUIDWriter(), UUIDReader(), Uuid{0xFEDCBA9876543210, 7},
                         "\"fedcba98-7654-3210-0000-000000000007\"")},
      {"long", roundTrip(LongWriter(), LongReader(), std::int64_t{9223372036854775807},
                         "\"9223372036854775807\"")},
      {"small long", roundTrip(LongWriter(), LongReader(), std::int64_t{-12}, "-12")},
      {"big integer",
       roundTrip(BigIntWriter(), BigIntReader(), BigInt::parse("-123456789012345678901234567890"),
                 "\"-123456789012345678901234567890\"")},
      {"big decimal",
       roundTrip(BigDecimalWriter(), BigDecimalReader(), BigDecimal::parse("0.10"), "\"0.10\"")},
      {"symbol", roundTrip(SymbolWriter(), SymbolReader(), Symbol::of("sym"), "\"sym\"")},
      {"duration", roundTrip(DurationWriter(), DurationReader(), Duration::ofNanos(-5), "\"-5\"")},
      {"undefined duration",
       roundTrip(DurationWriter(), DurationReader(), Duration::undefined(), "\"undef\"")},
  };
  for (const auto& c : cases) {
    // The checks inside roundTrip do not know which row they belong to; this adds the row's name
    // to their failure messages.
    SCOPED_TRACE(c.what);
    c.check();
  }
}

// Compares addresses, not contents. IntWriter goes through functionWriter, the other two through
// singleton, so both ways of making a writer are covered.
TEST(ScalarWriters, AreSharedSingletons) {
  EXPECT_EQ(&StringWriter(), &StringWriter());
  EXPECT_EQ(&IntWriter().impl(), &IntWriter().impl());
  EXPECT_EQ(&DurationWriter().impl(), &DurationWriter().impl());
}

}  // namespace
}  // namespace quarlo
