// quarmsg::MsgCompanion: the visitor whose results are Msg values (so any
// source of events builds a tree through it), and the replay of a tree into
// any visitor. Both walk containers with an explicit stack, not recursion.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "serial/msgpack/msg.h"
#include "serial/msgpack/msg_visitor.h"

namespace quarmsg {

/// Results are Any holding a Msg. Indices, length hints and jsonableKeys
/// are ignored; number texts become Float64.
class MsgCompanion final : public MsgVisitor {
 public:
  /// The shared, stateless instance.
  static MsgCompanion& instance();

  /// Delivers `value` into `visitor`, every event with index -1, and
  /// returns the visitor's result. Maps are opened with jsonableKeys true,
  /// and each key is sent as a value of its own.
  static Any transform(const Msg& value, AnyVisitor& visitor);
  /// The array events of `elements` (visitArray(n, -1) ... visitEnd(-1)).
  static Any visitArrContents(AnyVisitor& visitor, const std::vector<Msg>& elements);
  /// The map events of `map`, in its insertion order.
  static Any visitObjContents(AnyVisitor& visitor, const MsgMap& map);

  /// A context collecting the elements into a new Arr.
  quarlo::core::ArrVisitorPtr<Any, Any> visitArray(std::int32_t length,
                                                   std::int32_t index) override;
  /// A context collecting the entries into a new Obj; a repeated key keeps
  /// its first place and takes the later value.
  quarlo::core::ObjVisitorPtr<Any, Any> visitObject(std::int32_t length, bool jsonableKeys,
                                                    std::int32_t index) override;
  /// A Binary over a copy of bytes[offset, offset + len); empty for len <= 0.
  Any visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                  std::int32_t index) override;
  /// Int32 of the code unit.
  Any visitChar(char16_t c, std::int32_t index) override;
  /// An Ext over a copy of bytes[offset, offset + len); empty for len <= 0.
  Any visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
               std::int32_t index) override;
  Any visitFalse(std::int32_t index) override;
  Any visitFloat32(float value, std::int32_t index) override;
  Any visitFloat64(double value, std::int32_t index) override;
  Any visitInt32(std::int32_t value, std::int32_t index) override;
  Any visitInt64(std::int64_t value, std::int32_t index) override;
  Any visitNull(std::int32_t index) override;
  Any visitString(std::string_view s, std::int32_t index) override;
  Any visitTrue(std::int32_t index) override;
  Any visitUInt64(std::uint64_t value, std::int32_t index) override;

 private:
  class ArrContext;
  class ObjContext;
};

}  // namespace quarmsg
