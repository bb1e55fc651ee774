/*
 * Fires single visitor events at the built-in readers and compares what comes back, written as
 * text, with an expected text. An Event is a stored call on a visitor, made by small helpers from
 * a value. Tables of cases go through expectAll to outcome, which turns either the returned Any or
 * the thrown exception into one string, so values and failures can stand in the same table. Events
 * made by json run the real parser, while the others call the visitor directly. The last tests
 * leave the tables to check symbol identity, shared reader objects and whole JSON texts.
 */
#include "serial/typed/scalar_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/error.h"
#include "serial/core/shortest_decimal.h"
#include "serial/json/string_parser.h"

namespace quarlo {
namespace {

using Event = std::function<Any(AnyVisitor&)>;

// A JSON number as the parser delivers it: characters inside a larger
// buffer, with the positions of "." and of the exponent letter.
Event num(std::string text) {
  return [text](AnyVisitor& v) {
    // The padding exposes a reader that ignores start or len, as it would meet a "#". The buffer
    // lives for one call, so a reader has to copy the text it keeps.
    const std::string buffer = "##" + text + "##";
    // Both positions count from the start of the number, not of the buffer: "2.5e1" gives 1 and 3
    // although it begins at offset 2.
    const auto dec = text.find('.');
    const auto exp = text.find_first_of("eE");
    return v.visitFloat64CharParts(buffer.data(), 2, static_cast<std::int32_t>(text.size()),
                                   dec == std::string::npos ? -1 : static_cast<std::int32_t>(dec),
                                   exp == std::string::npos ? -1 : static_cast<std::int32_t>(exp),
                                   7);
  };
}
Event parts(std::string text, std::int32_t dec, std::int32_t exp) {
  return [=](AnyVisitor& v) { return v.visitFloat64StringParts(text, dec, exp, 0); };
}
// Text from a JSON string. It differs from f64s below, which sends number text: StringReader
// accepts the first and refuses the second.
Event str(std::string s) {
  return [s](AnyVisitor& v) { return v.visitString(s, 0); };
}
Event f64s(std::string s) {
  return [s](AnyVisitor& v) { return v.visitFloat64String(s, 0); };
}
Event i32(std::int32_t x) {
  return [x](AnyVisitor& v) { return v.visitInt32(x, 0); };
}
Event i64(std::int64_t x) {
  return [x](AnyVisitor& v) { return v.visitInt64(x, 0); };
}
Event u64(std::uint64_t x) {
  return [x](AnyVisitor& v) { return v.visitUInt64(x, 0); };
}
Event f32(float x) {
  return [x](AnyVisitor& v) { return v.visitFloat32(x, 0); };
}
Event f64(double x) {
  return [x](AnyVisitor& v) { return v.visitFloat64(x, 0); };
}
Event chr(char16_t c) {
  return [c](AnyVisitor& v) { return v.visitChar(c, 0); };
}
// Refusals that pass through the parser come out as AbortException with "at index", whereas an
// event fired directly gives a plain Abort without a position.
Event json(std::string text) {
  return [text](AnyVisitor& v) { return quarjson::StringParser::parse(text, v); };
}
const Event kTrue = [](AnyVisitor& v) { return v.visitTrue(0); };
const Event kFalse = [](AnyVisitor& v) { return v.visitFalse(0); };
const Event kNull = [](AnyVisitor& v) { return v.visitNull(0); };
const Event kArray = [](AnyVisitor& v) { return v.visitArray(0, 0)->visitEnd(0); };
const Event kObject = [](AnyVisitor& v) { return v.visitObject(0, true, 0)->visitEnd(0); };
// A null pointer will do, because the reader tested with this event refuses it.
const Event kBinary = [](AnyVisitor& v) { return v.visitBinary(nullptr, 0, 0, 0); };

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text of a read value, tagged by its type so that 1, "1" and 1.0 differ.
std::string show(const Any& a) {
  // Null reads as an empty Any, so this comes first. Below, tryGet tells the stored types apart,
  // and a reader that returned int32_t where int16_t is due would show "i32" and fail its case.
  if (a.empty()) return "null";
  if (auto* v = a.tryGet<std::int32_t>()) return "i32 " + std::to_string(*v);
  if (auto* v = a.tryGet<std::int64_t>()) return "i64 " + std::to_string(*v);
  if (auto* v = a.tryGet<std::int16_t>()) return "i16 " + std::to_string(*v);
  if (auto* v = a.tryGet<std::int8_t>()) return "i8 " + std::to_string(*v);
  if (auto* v = a.tryGet<char16_t>()) return "char " + std::to_string(static_cast<int>(*v));
  if (auto* v = a.tryGet<bool>()) return *v ? "true" : "false";
  if (auto* v = a.tryGet<std::string>()) return "\"" + *v + "\"";
  if (auto* v = a.tryGet<double>()) return "f64 " + quarlo::core::shortestDouble(*v);
  if (auto* v = a.tryGet<float>()) return "f32 " + quarlo::core::shortestFloat(*v);
  if (a.is<Unit>()) return "unit";
  if (auto* v = a.tryGet<Uuid>()) return "uuid " + v->toString();
  if (auto* v = a.tryGet<BigInt>()) return "bigint " + v->toString();
  if (auto* v = a.tryGet<BigDecimal>()) {
    // The scale is added because it belongs to the result: "0.10" must keep its two decimal
    // places.
    return "decimal " + v->toString() + " scale " + std::to_string(v->scale());
  }
  if (auto* v = a.tryGet<Symbol>()) return "symbol " + v->name();
  if (auto* v = a.tryGet<Duration>()) return "duration " + v->toString();
  return std::string("unknown ") + a.type().name();
}

// The read value's text, or the failure's text form.
template <class T>
std::string outcome(const Reader<T>& reader, const Event& event) {
  try {
    return show(event(reader.visitor()));
  } catch (const std::exception& e) {
    // Gives the error's kind and its message in one string, so a case checks both at once.
    return vantle::base::errorText(e);
  }
}

struct Case {
  const char* what;
  Event event;
  std::string expected;
};

template <class T>
void expectAll(const Reader<T>& reader, const std::vector<Case>& cases) {
  // EXPECT_EQ lets the loop go on after a mismatch, and the case's name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(outcome(reader, c.event), c.expected) << c.what;
}

const std::string kNfe = "java.lang.NumberFormatException: ";
const std::string kIae = "java.lang.IllegalArgumentException: ";
// Readers that parse integers, and CharReader, fail this way on an empty string; the
// floating-point and big number readers give a NumberFormatException instead.
const std::string kEmpty =
    "java.lang.IndexOutOfBoundsException: Index 0 out of bounds for length 0";
const std::string kAbort = "quarlo.core.Abort: ";

TEST(IntReader, ReadsNumbersCutTowardZero) {
  // The exponent moves the point before the fraction is cut: "2.5e1" gives 25, not 20, and "15e-1"
  // gives 1. 2147483647.9 is accepted because the cut comes before the range test.
  const std::vector<Case> ints = {
      {"fraction", num("1.9"), "i32 1"},
      {"negative fraction", num("-1.9"), "i32 -1"},
      {"exponent", num("2.5e1"), "i32 25"},
      {"negative exponent", num("15e-1"), "i32 1"},
      {"plain exponent", num("1E3"), "i32 1000"},
      {"text parts", parts("12.7", 2, -1), "i32 12"},
      {"plain text", f64s("1.5E1"), "i32 15"},
      {"largest", num("2147483647"), "i32 2147483647"},
      {"smallest", num("-2147483648"), "i32 -2147483648"},
      {"int32", i32(-7), "i32 -7"},
      {"int64 in range", i64(-2147483648), "i32 -2147483648"},
      {"uint64 in range", u64(5), "i32 5"},
      {"float64 truncated", f64(-3.99), "i32 -3"},
      {"float64 at the top", f64(2147483647.9), "i32 2147483647"},
      {"float32", f32(2.5f), "i32 2"},
      {"NaN", f64(kNaN), "i32 0"},
      {"number string", str("12"), "i32 12"},
      {"fraction string", str("1.5"), "i32 1"},
      {"null", kNull, "null"},
  };
  expectAll(IntReader(), ints);
}

TEST(IntReader, RefusesValuesOutsideTheRangeAndOtherKinds) {
  // The numbers start one step past each end of the range. 2^63 as uint64 guards against a cast to
  // signed before the test. Bad numbers give a NumberFormatException, while events of another kind
  // give an Abort.
  const std::vector<Case> ints = {
      {"2^31", num("2147483648"), kNfe + "2147483648"},
      {"-2^31 - 1", num("-2147483649"), kNfe + "-2147483649"},
      {"2^31 by exponent", num("2.147483648e9"), kNfe + "2.147483648e9"},
      {"beyond 64 bits", num("9223372036854775808"), kNfe + "9223372036854775808"},
      {"int64", i64(2147483648LL), kNfe + "2147483648"},
      {"uint64", u64(1ULL << 63), kNfe + "9223372036854775808"},
      {"float64", f64(1e10), kNfe + "1.0E10"},
      {"float32", f32(-3e9f), kNfe + "-3.0E9"},
      {"infinity", f64(INFINITY), kNfe + "Infinity"},
      {"string beyond", str("4294967296"), kNfe + "4294967296"},
      {"not a number", str("abc"), kNfe + "abc"},
      {"empty string", str(""), kEmpty},
      {"boolean", kTrue, kAbort + "expected number got boolean"},
      {"array", kArray, kAbort + "expected number got sequence"},
      {"object", kObject, kAbort + "expected number got dictionary"},
      {"char", chr(u'1'), kAbort + "expected number got char"},
      {"binary", kBinary, kAbort + "expected number got binary"},
  };
  expectAll(IntReader(), ints);
}

TEST(ShortAndLongReaders, RefuseValuesOutsideTheirRange) {
  // 65541.5 would read as 5 if its low 16 bits were kept, so this case tells a refusal from a
  // wrap.
  const std::vector<Case> shorts = {
      {"largest", num("32767"), "i16 32767"},
      {"smallest", i32(-32768), "i16 -32768"},
      {"string", str("-12.5"), "i16 -12"},
      {"2^15", num("32768"), kNfe + "32768"},
      {"int32", i32(40000), kNfe + "40000"},
      {"float beyond", f64(65541.5), kNfe + "65541.5"},
      {"NaN", f32(NAN), "i16 0"},
      {"boolean", kFalse, kAbort + "expected number got boolean"},
  };
  expectAll(ShortReader(), shorts);
  // The range of doubles is not symmetric: -2^63 is an int64 and is read, while 2^63 is one past
  // the maximum and is refused.
  const std::vector<Case> longs = {
      {"largest", num("9223372036854775807"), "i64 9223372036854775807"},
      {"smallest", num("-9223372036854775808"), "i64 -9223372036854775808"},
      {"int32", i32(-1), "i64 -1"},
      {"uint64", u64(42), "i64 42"},
      {"uint64 2^63", u64(1ULL << 63), kNfe + "9223372036854775808"},
      {"2^63", num("9223372036854775808"), kNfe + "9223372036854775808"},
      {"float at the bottom", f64(-9223372036854775808.0), "i64 -9223372036854775808"},
      {"float 2^63", f64(9223372036854775808.0), kNfe + "9.223372036854776E18"},
      {"float fraction", f64(-2.5), "i64 -2"},
      {"NaN", f64(kNaN), "i64 0"},
      {"string", str("-5"), "i64 -5"},
      {"empty string", str(""), kEmpty},
  };
  expectAll(LongReader(), longs);
}

TEST(ByteAndCharReaders, KeepTheLowBits) {
  // Results are the value modulo 256 in signed form: 300 - 256 = 44, 200 - 256 = -56, -129 + 256 =
  // 127. A number beyond 64 bits fails in the parser, before any bits are dropped.
  const std::vector<Case> bytes = {
      {"300", num("300"), "i8 44"},
      {"128", num("128"), "i8 -128"},
      {"255", i32(255), "i8 -1"},
      {"int64", i64(-129), "i8 127"},
      {"float saturates first", f64(1e10), "i8 -1"},
      {"NaN", f64(kNaN), "i8 0"},
      {"string", str("200"), "i8 -56"},
      {"beyond 64 bits", num("9223372036854775808"), kNfe + "9223372036854775808"},
      {"boolean", kTrue, kAbort + "expected number got boolean"},
  };
  expectAll(ByteReader(), bytes);
  // The number 65 and the string "65" part ways here: the string gives '6', which is 54. The
  // four-byte text is U+1F600, whose high surrogate is 0xD83D, or 55357.
  const std::vector<Case> chars = {
      {"number", num("65"), "char 65"},
      {"fraction", num("65.9"), "char 65"},
      {"minus one", i32(-1), "char 65535"},
      {"float saturates first", f64(1e10), "char 65535"},
      {"NaN", f64(kNaN), "char 0"},
      {"char", chr(u'x'), "char 120"},
      {"number string gives its first unit", str("65"), "char 54"},
      {"longer string", str("ab"), "char 97"},
      {"outside the basic plane", str("\xF0\x9F\x98\x80"), "char 55357"},
      {"empty string", str(""), kEmpty},
      {"boolean", kTrue, kAbort + "expected char got boolean"},
      {"null", kNull, "null"},
  };
  expectAll(CharReader(), chars);
}

TEST(FloatingReaders, ConvertToTheirWidth) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it rounds to 2^53. Spaces around
  // a good number are ignored, but the message for a bad one keeps them.
  const std::vector<Case> doubles = {
      {"number", num("1.5"), "f64 1.5"},
      {"exponent", num("-2.5E-3"), "f64 -0.0025"},
      {"plain text", f64s("1e10"), "f64 1.0E10"},
      {"spaces around", str(" 1.5 "), "f64 1.5"},
      {"NaN", str("NaN"), "f64 NaN"},
      {"Infinity", str("Infinity"), "f64 Infinity"},
      {"-Infinity", str("-Infinity"), "f64 -Infinity"},
      {"int64 rounded", i64(9007199254740993LL), "f64 9.007199254740992E15"},
      {"uint64 as signed", u64(~0ULL), "f64 -1.0"},
      {"float32 widened", f32(0.1f), "f64 0.10000000149011612"},
      {"two points", str("1.5.2"), kNfe + "multiple points"},
      {"empty", str(""), kNfe + "empty String"},
      {"not a number", str(" x1 "), kNfe + "For input string: \" x1 \""},
      {"boolean", kTrue, kAbort + "expected number got boolean"},
      {"null", kNull, "null"},
  };
  expectAll(DoubleReader(), doubles);
  // 16777217 is 2^24 + 1 and rounds to 2^24. Past the largest float the result depends on the
  // distance: a double just above it rounds back, -1e300 goes to minus infinity.
  const std::vector<Case> floats = {
      {"decimal text", num("0.1"), "f32 0.1"},
      // Through a double this text would round twice and land on 1.0000002.
      {"rounded once", str("1.000000178813934326171874"), "f32 1.0000001"},
      {"int32 rounded", i32(16777217), "f32 1.6777216E7"},
      {"float64 narrowed", f64(0.1), "f32 0.1"},
      {"float64 just above the largest float", f64(3.4028235677973362e38), "f32 3.4028235E38"},
      {"float64 beyond", f64(-1e300), "f32 -Infinity"},
      {"NaN", f64(kNaN), "f32 NaN"},
      {"string", str("Infinity"), "f32 Infinity"},
  };
  expectAll(FloatReader(), floats);
}

TEST(StringReader, ReadsEveryPlainValueAsText) {
  // A negative zero given as text stays "-0", but as a float value it turns into "0". The float
  // 2^31 is whole yet one past the int32 range, so it gets its shortest decimal text.
  const std::vector<Case> texts = {
      {"string", str("abc"), "\"abc\""},
      {"number text as written", num("1.50e3"), "\"1.50e3\""},
      {"number parts", parts("-0", -1, -1), "\"-0\""},
      {"whole float", f64(3.0), "\"3\""},
      {"negative zero", f64(-0.0), "\"0\""},
      {"large float", f64(1e10), "\"1.0E10\""},
      {"fraction", f64(100.25), "\"100.25\""},
      {"small", f64(-2.5e-4), "\"-2.5E-4\""},
      {"NaN", f64(kNaN), "\"NaN\""},
      {"float32 digits", f32(0.1f), "\"0.1\""},
      {"float32 2^31 is not an int32", f32(2147483648.0f), "\"2.1474836E9\""},
      {"int64", i64(-5), "\"-5\""},
      {"uint64 as signed", u64(~0ULL), "\"-1\""},
      {"true", kTrue, "\"true\""},
      {"false", kFalse, "\"false\""},
      {"char", chr(u'x'), "\"x\""},
      {"null", kNull, "null"},
      {"object", kObject, kAbort + "expected string got dictionary"},
      {"float64 string", f64s("1.0"), kAbort + "expected string got float64 string"},
  };
  expectAll(StringReader(), texts);
}

TEST(BooleanReader, ReadsBooleansAndTheirTexts) {
  // The number 1 is refused as an event of the wrong kind, not read as true; "yes" is the right
  // kind with a bad value, hence the other error.
  const std::vector<Case> booleans = {
      {"true", kTrue, "true"},
      {"false", kFalse, "false"},
      {"upper case", str("TRUE"), "true"},
      {"mixed case", str("False"), "false"},
      {"other text", str("yes"), kIae + "For input string: \"yes\""},
      {"number", num("1"), kAbort + "expected boolean got number"},
      {"null", kNull, "null"},
  };
  expectAll(BooleanReader(), booleans);
}

TEST(UnitReader, ReadsNullAndAnyObject) {
  // The nested text puts arrays, objects and a null inside the object, to show that skipping
  // reaches every depth.
  const std::vector<Case> units = {
      {"null", kNull, "unit"},
      {"empty object", json("{}"), "unit"},
      {"nested object", json("{\"a\":[1,{\"b\":[null,\"x\"]}],\"c\":{}}"), "unit"},
      {"array", json("[]"), "quarlo.core.AbortException: expected unit got sequence at index 0"},
      {"number", json("0"), "quarlo.core.AbortException: expected unit got number at index 0"},
  };
  expectAll(UnitReader(), units);
}

TEST(StringOnlyReaders, ReadTheirTexts) {
  // The order of the checks shows in the errors. The text with 13 digits at the end has 37
  // characters and fails on length first; "1-1-1-1-1234567890123" is short enough, so its last
  // group is what gets reported.
  const std::vector<Case> uuids = {
      {"lower case", str("123e4567-e89b-12d3-a456-426614174000"),
       "uuid 123e4567-e89b-12d3-a456-426614174000"},
      {"upper case", str("123E4567-E89B-12D3-A456-426614174000"),
       "uuid 123e4567-e89b-12d3-a456-426614174000"},
      {"short groups", str("1-2-3-4-5"), "uuid 00000001-0002-0003-0004-000000000005"},
      {"too large", str("123e4567-e89b-12d3-a456-4266141740000"), kIae + "UUID string too large"},
      {"three dashes", str("1-2-3-4"), kIae + "Invalid UUID string: 1-2-3-4"},
      {"five dashes", str("1-2-3-4-5-6"), kIae + "Invalid UUID string: 1-2-3-4-5-6"},
      {"group too long", str("123456789-1-1-1-1"), kNfe + "For input string: \"123456789\""},
      {"last group too long", str("1-1-1-1-1234567890123"),
       kNfe + "For input string: \"1234567890123\""},
      {"not hexadecimal", str("1-2-3-4-x"), kNfe + "For input string: \"x\""},
      {"empty group", str("1--3-4-5"), kNfe + "For input string: \"\""},
      {"number", num("1"), kAbort + "expected string got number"},
      {"null", kNull, "null"},
  };
  expectAll(UUIDReader(), uuids);
  const std::vector<Case> bigInts = {
      {"plus sign", str("+7"), "bigint 7"},
      {"leading zeros", str("-0012"), "bigint -12"},
      {"negative zero", str("-0"), "bigint 0"},
      {"beyond 64 bits", str("123456789012345678901234567890"),
       "bigint 123456789012345678901234567890"},
      {"fraction", str("1.0"), kNfe + "For input string: \"1.0\""},
      {"sign only", str("-"), kNfe + "For input string: \"-\""},
      {"empty", str(""), kNfe + "For input string: \"\""},
      {"number", num("7"), kAbort + "expected string got number"},
  };
  expectAll(BigIntReader(), bigInts);
  // The scale is the number of digits after the point less the exponent: "-1.5e3" gives 1 - 3 = -2
  // and "123E-9" gives 0 + 9 = 9. "1e-2147483648" would need 2147483648, one more than 32 bits
  // allow.
  const std::vector<Case> decimals = {
      {"keeps trailing zeros", str("0.10"), "decimal 0.10 scale 2"},
      {"exponent", str("-1.5e3"), "decimal -1.5E+3 scale -2"},
      {"small", str("123E-9"), "decimal 1.23E-7 scale 9"},
      {"point only at the end", str("+5."), "decimal 5 scale 0"},
      {"point first", str(".5"), "decimal 0.5 scale 1"},
      {"no digits", str("."), kNfe + "For input string: \".\""},
      {"two points", str("1.2.3"), kNfe + "For input string: \"1.2.3\""},
      {"exponent without digits", str("1e"), kNfe + "For input string: \"1e\""},
      {"scale beyond 32 bits", str("1e-2147483648"), kNfe + "For input string: \"1e-2147483648\""},
      {"number", num("1"), kAbort + "expected string got number"},
  };
  expectAll(BigDecimalReader(), decimals);
  // Near misses of the three words must fail as numbers. -2^63 does parse as a 64-bit count, but
  // Duration refuses it.
  const std::vector<Case> durations = {
      {"inf", str("inf"), "duration inf"},
      {"-inf", str("-inf"), "duration -inf"},
      {"undef", str("undef"), "duration undef"},
      {"negative", str("-5"), "duration -5"},
      {"zero", str("0"), "duration 0"},
      {"longer word", str("infinity"), kNfe + "infinity"},
      {"shorter word", str("i"), kNfe + "i"},
      {"word and more", str("inff"), kNfe + "inff"},
      {"the excluded count", str("-9223372036854775808"),
       kIae + "requirement failed: Duration is limited to +-(2^63-1)ns (ca. 292 years)"},
      {"empty", str(""), kEmpty},
      {"number", num("5"), kAbort + "expected string got number"},
  };
  expectAll(DurationReader(), durations);
  const std::vector<Case> symbols = {
      {"name", str("abc"), "symbol abc"},
      {"number", num("5"), kAbort + "expected string got number"},
  };
  expectAll(SymbolReader(), symbols);
}

TEST(SymbolReader, ReadsOneTextToOneSymbol) {
  // The second text is put together at run time, so it does not share the literal's storage.
  // Comparing the addresses of the names, not their characters, shows that both reads gave the one
  // interned symbol.
  const Any a = SymbolReader().visitor().visitString("same", 0);
  const Any b = SymbolReader().visitor().visitString(std::string("sa") + "me", 0);
  EXPECT_EQ(&a.get<Symbol>().name(), &b.get<Symbol>().name());
}

TEST(ScalarReaders, AreSharedSingletons) {
  // The first check compares addresses, the second uses the readers' own equality.
  EXPECT_EQ(&IntReader(), &IntReader());
  EXPECT_EQ(IntReader(), IntReader());
  EXPECT_EQ(IntReader().expectedMsg(), "expected number");
  EXPECT_EQ(CharReader().expectedMsg(), "expected char");
  EXPECT_EQ(UUIDReader().expectedMsg(), "expected string");
  EXPECT_EQ(UnitReader().expectedMsg(), "expected unit");
}

TEST(ScalarReaders, ReadParsedJson) {
  // The int64 maximum arrives exactly only if its digits are not taken through a double, which
  // would round it to 2^63 and have it refused. NaN has no JSON number form, so it comes as a
  // string.
  EXPECT_EQ(outcome(IntReader(), json("[1]")),
            "quarlo.core.AbortException: expected number got sequence at index 0");
  EXPECT_EQ(outcome(IntReader(), json(" -1.9e1")), "i32 -19");
  EXPECT_EQ(outcome(LongReader(), json("9223372036854775807")), "i64 9223372036854775807");
  EXPECT_EQ(outcome(StringReader(), json("1.50e3")), "\"1.50e3\"");
  EXPECT_EQ(outcome(DoubleReader(), json("\"NaN\"")), "f64 NaN");
  EXPECT_EQ(outcome(BooleanReader(), json("true")), "true");
}

}  // namespace
}  // namespace quarlo
