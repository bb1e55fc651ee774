// The built-in readers of single values: the unit value, booleans, integers
// of 8 to 64 bits, floating-point numbers, characters, text, UUIDs,
// arbitrary-precision numbers, symbols and durations. Each is one shared,
// stateless object, created on first use.
//
// Refused events fail with `core::Abort` ("expected number got boolean");
// conversion failures are the platform's error kinds (NumberFormatException,
// IllegalArgumentException, IndexOutOfBoundsException) and pass through a
// read unchanged. Null gives the empty Any, except for UnitReader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/typed/types.h"
#include "serial/typed/values.h"

namespace quarlo {

/// A reader of numbers: a number given as plain text (visitFloat64String)
/// is split at its first "." and its first "E" (else "e") and handed to
/// visitFloat64StringParts.
class NumericReader : public SimpleVisitor {
 public:
  Any visitFloat64String(std::string_view s, std::int32_t index) override;
};

/// A reader of values written as JSON strings: visitString gives
/// readString(text); every other event but null is refused with
/// "expected string".
template <class T>
class SimpleStringReader : public SimpleVisitor {
 public:
  /// The value written as `text`; failures are the conversion's own.
  virtual T readString(std::string_view text) const = 0;

  std::string expectedMsg() const override { return "expected string"; }
  Any visitString(std::string_view s, std::int32_t) override { return Any(readString(s)); }
};

/// The unit value from null or from any object (whose content is skipped).
const Reader<Unit>& UnitReader();
/// true and false, and the strings "true" and "false" in any letter case;
/// other strings throw IllegalArgumentException (`For input string: "x"`).
const Reader<bool>& BooleanReader();
/// 64-bit floats from numbers, number texts and number strings (nearest
/// value; "NaN", "Infinity"); bad texts throw NumberFormatException.
const Reader<double>& DoubleReader();
/// Signed 32-bit integers from integers, floats (truncated, NaN gives 0),
/// number texts and number strings (cut toward zero). Values outside the
/// range throw NumberFormatException with the number's text.
const Reader<std::int32_t>& IntReader();
/// 32-bit floats, read like DoubleReader straight to 32 bits.
const Reader<float>& FloatReader();
/// Signed 16-bit integers, read and range-checked like IntReader.
const Reader<std::int16_t>& ShortReader();
/// Signed 8-bit integers, read like IntReader but narrowed to the low eight
/// bits without a range test (255 reads as -1).
const Reader<std::int8_t>& ByteReader();
/// Text from strings, characters, booleans and numbers (number texts as
/// written, floats in their shortest decimal text).
const Reader<std::string>& StringReader();
/// One 16-bit code unit: a char, the first unit of a string, or a number's
/// low 16 bits (65 gives 'A'). An empty string throws IndexOutOfBoundsException.
const Reader<char16_t>& CharReader();
/// A UUID from its text form; groups may be shorter than their width but
/// not longer (NumberFormatException).
const Reader<Uuid>& UUIDReader();
/// Signed 64-bit integers, read and range-checked like IntReader.
const Reader<std::int64_t>& LongReader();
/// An arbitrary-precision integer from a decimal string.
const Reader<BigInt>& BigIntReader();
/// An exact decimal number from a string.
const Reader<BigDecimal>& BigDecimalReader();
/// The interned symbol named by a string.
const Reader<Symbol>& SymbolReader();
/// A duration from "inf", "-inf", "undef" or a count of nanoseconds.
const Reader<Duration>& DurationReader();

}  // namespace quarlo
