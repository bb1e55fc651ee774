// quarmsg::Msg: the in-memory tree of a MessagePack document, one closed
// family of variants (nil, booleans, integers of three kinds, floats of two
// widths, text, byte strings, arrays, maps with keys of any kind, extension
// values). A value sends itself into any visitor (`transform`), is built from
// any visitor events (MsgCompanion) and writes its MessagePack encoding
// (`writeBytesTo`).
//
// Arrays, maps and byte arrays are shared between copies of a value, as
// references are: copying a Msg is cheap, and two Binary or Ext values are
// equal only when they share the very same byte array. Walks over a tree
// (transform, equality, destruction) use no recursion per nesting level.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "fsproc/writable.h"
#include "serial/core/linked_hash_map.h"
#include "serial/core/visitor.h"

namespace quarmsg {

using Any = quarlo::core::Any;
using AnyVisitor = quarlo::core::AnyVisitor;

class Msg;

/// A byte array of a Binary or Ext value.
using Bytes = std::vector<std::uint8_t>;
/// The ordered map of an Obj value.
using MsgMap = quarlo::core::LinkedHashMap<Msg, Msg>;

/// nil.
struct Null {};
/// The booleans (together the Bool kind, see Msg::isBool).
struct True {};
struct False {};
/// A signed 32-bit integer; a char event also becomes one.
struct Int32 {
  std::int32_t value;
};
/// A signed 64-bit integer.
struct Int64 {
  std::int64_t value;
};
/// An unsigned 64-bit integer.
struct UInt64 {
  std::uint64_t value;
};
/// A 32-bit float.
struct Float32 {
  float value;
};
/// A 64-bit float; numbers given as text become one.
struct Float64 {
  double value;
};
/// A text (UTF-8, WTF-8 where it holds a lone surrogate).
struct Str {
  std::string value;
};
/// A byte string; equal only to a Binary over the same array.
struct Binary {
  std::shared_ptr<const Bytes> value;
};
/// An array; a null `value` reads as empty.
struct Arr {
  std::shared_ptr<std::vector<Msg>> value;
};
/// A map with keys of any variant, in insertion order; a null `value` reads
/// as empty.
struct Obj {
  std::shared_ptr<MsgMap> value;
};
/// An extension value: its type tag and payload; equal only to an Ext with
/// the same tag over the same array.
struct Ext {
  std::int8_t tag;
  std::shared_ptr<const Bytes> data;
};

/// Anything that can send its events into a visitor.
class Readable {
 public:
  virtual ~Readable() = default;
  /// Delivers the value's events and returns the visitor's result for the
  /// outermost event; errors of the visitor pass unchanged.
  virtual Any transform(AnyVisitor& visitor) const = 0;
};

/// One MessagePack value: a handle on one of the variants above.
class Msg final : public Readable, public strevo::Writable {
 public:
  using Variant = std::variant<Null, True, False, Int32, Int64, UInt64, Float32, Float64, Str,
                               Binary, Arr, Obj, Ext>;

  /// Null.
  Msg() noexcept = default;
  /// The value of one variant; containers and arrays are shared, not copied.
  template <class V, class = std::enable_if_t<std::is_constructible_v<Variant, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, Msg>>>
  Msg(V&& v) : v_(std::forward<V>(v)) {}  // NOLINT: implicit, as the variants are Msgs

  Msg(const Msg&) = default;
  Msg(Msg&&) noexcept = default;
  Msg& operator=(const Msg&) = default;
  Msg& operator=(Msg&&) noexcept = default;
  ~Msg() override;

  /// An Arr over a new sequence holding `elements`.
  static Msg arr(std::vector<Msg> elements);
  /// An Obj over a new map holding `map`.
  static Msg obj(MsgMap map);
  /// A Binary over a new array holding `bytes`.
  static Msg binary(Bytes bytes);
  /// An Ext over a new array holding `data`.
  static Msg ext(std::int8_t tag, Bytes data);

  const Variant& variant() const noexcept { return v_; }
  /// Whether the value is the variant V.
  template <class V>
  bool is() const noexcept {
    return std::holds_alternative<V>(v_);
  }
  /// The variant V, or nullptr when the value is another one.
  template <class V>
  const V* tryGet() const noexcept {
    return std::get_if<V>(&v_);
  }
  /// True or False.
  bool isBool() const noexcept { return is<True>() || is<False>(); }

  Any transform(AnyVisitor& visitor) const override;
  /// Writes the MessagePack encoding through a new MsgPackWriter over `out`.
  void writeBytesTo(strevo::OutputStream& out) const override;
  /// The variant's name and its fields, such as "Int32(5)" or
  /// "Arr([Str(a),Null])"; for diagnostics.
  std::string toString() const;
  /// A hash consistent with ==.
  std::size_t hash() const noexcept;

  /// Same variant and equal fields: integers by their bits, floats as
  /// numbers (0.0 equals -0.0, NaN equals nothing but the same object),
  /// texts by content, arrays element by element, maps as maps in any
  /// order, byte arrays by identity.
  friend bool operator==(const Msg& a, const Msg& b);

 private:
  // Takes the containers out of this value's subtree without recursion, so
  // that destroying a deep tree does not exhaust the stack.
  void releaseSubtree() noexcept;

  Variant v_;
};

/// readable.transform(visitor).
inline Any transform(const Readable& readable, AnyVisitor& visitor) {
  return readable.transform(visitor);
}

}  // namespace quarmsg

template <>
struct std::hash<quarmsg::Msg> {
  std::size_t operator()(const quarmsg::Msg& m) const noexcept { return m.hash(); }
};
