// quarjson::JsVisitor: the base of sinks that hold only what JSON can express
// (the renderers and the value builder). It turns the protocol's other kinds
// (wide integers, 32-bit floats, characters, byte strings, extension values,
// objects whose keys are not all strings) into JSON events on itself, so a
// sink implements the JSON events and visitJsonableObject only. Conversions
// call the sink's own operations, so an override shapes every conversion.
#pragma once

#include <cstdint>
#include <string_view>

#include "serial/core/visitor.h"

namespace quarjson {

using Any = quarlo::core::Any;
using AnyVisitor = quarlo::core::AnyVisitor;
using ArrPtr = quarlo::core::ArrVisitorPtr<Any, Any>;
using ObjPtr = quarlo::core::ObjVisitorPtr<Any, Any>;

class JsVisitor : public AnyVisitor {
 public:
  /// Opens a JSON object whose keys all arrive as strings.
  virtual ObjPtr visitJsonableObject(std::int32_t length, std::int32_t index) = 0;

  /// visitFloat64 of the value.
  Any visitInt32(std::int32_t i, std::int32_t index) override;
  /// visitFloat64 within +-2^53, else visitString of the decimal digits.
  Any visitInt64(std::int64_t i, std::int32_t index) override;
  /// visitFloat64 up to 2^53, else visitString of the unsigned digits.
  Any visitUInt64(std::uint64_t i, std::int32_t index) override;
  /// Infinities as the strings "Infinity"/"-Infinity"; whole values of the
  /// 64-bit range as integer number texts; the rest (NaN included) as
  /// visitFloat64String of the 32-bit shortest decimal text.
  Any visitFloat32(float f, std::int32_t index) override;
  /// visitFloat64StringParts with the positions of "." and of the first "E"
  /// (else "e"); the index passed on is -1.
  Any visitFloat64String(std::string_view s, std::int32_t index) override;
  /// visitString of the one-character text.
  Any visitChar(char16_t c, std::int32_t index) override;
  /// An array of the bytes as signed 8-bit numbers.
  Any visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                  std::int32_t index) override;
  /// The array [tag, [bytes...]].
  Any visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
               std::int32_t index) override;
  /// visitJsonableObject when jsonableKeys, else an array of [key, value] pairs.
  ObjPtr visitObject(std::int32_t length, bool jsonableKeys, std::int32_t index) override;
};

}  // namespace quarjson
