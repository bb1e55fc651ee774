// The built-in writers of single values. Each is one shared, stateless
// object, created on first use; every event it sends carries index -1 and
// it raises no failures of its own.
#pragma once

#include <cstdint>
#include <string>

#include "serial/typed/types.h"
#include "serial/typed/values.h"

namespace quarlo {

/// A writer whose value is written as one text, so that it can also serve
/// as the writer of map keys: write0 is visitString(writeString(value), -1).
template <class T>
class SimpleMapKeyWriter : public WriterImpl<T> {
 public:
  /// The text that stands for `value`.
  virtual std::string writeString(const T& value) const = 0;
  Any write0(AnyVisitor& out, const T& value) const override {
    return out.visitString(writeString(value), -1);
  }
};

/// visitString(text).
const Writer<std::string>& StringWriter();
/// visitNull: the unit value is written as null.
const Writer<Unit>& UnitWriter();
/// visitFloat64(value).
const Writer<double>& DoubleWriter();
/// visitInt32(value).
const Writer<std::int32_t>& IntWriter();
/// visitFloat32(value).
const Writer<float>& FloatWriter();
/// visitInt32 of the value sign-extended.
const Writer<std::int16_t>& ShortWriter();
/// visitInt32 of the value sign-extended (the byte 0xFF is -1).
const Writer<std::int8_t>& ByteWriter();
/// visitTrue or visitFalse.
const Writer<bool>& BooleanWriter();
/// visitChar(value).
const Writer<char16_t>& CharWriter();
/// visitString of the UUID's text form (lower-case hexadecimal groups).
const Writer<Uuid>& UUIDWriter();
/// visitInt64(value), whatever its size.
const Writer<std::int64_t>& LongWriter();
/// visitString of the decimal digits ("-" in front of a negative value).
const Writer<BigInt>& BigIntWriter();
/// visitString of the scientific text form (1.23, 1.23E-7, 1.23E+4).
const Writer<BigDecimal>& BigDecimalWriter();
/// visitString of the symbol's name.
const Writer<Symbol>& SymbolWriter();
/// visitString of "inf", "-inf", "undef" or the count of nanoseconds.
const Writer<Duration>& DurationWriter();

}  // namespace quarlo
