// quarjson::Value: the in-memory JSON document, a tree of strings, numbers
// (64-bit floats), arrays, objects (insertion-ordered), booleans and null.
// A value replays itself as events into any visitor, `Value::builder()` is
// the visitor that builds trees from events, and every value writes its
// compact JSON text as UTF-8 into byte streams. Replay and destruction use
// explicit stacks, so trees of any depth the parser accepts are safe. Texts
// and array sequences live inside the value itself, so a short string or an
// empty array costs no heap block of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fsproc/writable.h"
#include "serial/core/linked_hash_map.h"
#include "serial/core/visitor.h"
#include "serial/json/readable.h"

namespace quarjson {

class Value;
/// The sequence of an array value.
using ArrValue = std::vector<Value>;
/// The map of an object value.
using ObjValue = quarlo::core::LinkedHashMap<std::string, Value>;

class Value final : public strevo::Writable, public Readable {
 public:
  enum class Kind : std::uint8_t { Null, False, True, Num, Str, Arr, Obj };

  /// Null.
  Value() noexcept : kind_(Kind::Null) {}
  Value(const Value& other);
  Value(Value&& other) noexcept : kind_(other.kind_) { takeFrom(other); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() override;

  static Value fromStr(std::string s);
  static Value fromNum(double d) noexcept;
  static Value fromArr(ArrValue items);
  static Value fromObj(ObjValue map);
  static Value boolean(bool b) noexcept { return b ? trueValue() : falseValue(); }
  static Value trueValue() noexcept { return Value(Kind::True); }
  static Value falseValue() noexcept { return Value(Kind::False); }
  static Value null() noexcept { return Value(); }

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::Null; }
  bool isBool() const noexcept { return kind_ == Kind::True || kind_ == Kind::False; }
  bool isNum() const noexcept { return kind_ == Kind::Num; }
  bool isStr() const noexcept { return kind_ == Kind::Str; }
  bool isArr() const noexcept { return kind_ == Kind::Arr; }
  bool isObj() const noexcept { return kind_ == Kind::Obj; }

  /// The live sequence of an array; InvalidData "Expected quarjson.Arr" otherwise.
  ArrValue& arr();
  const ArrValue& arr() const;
  /// The number; InvalidData "Expected quarjson.Num" otherwise.
  double num() const;
  /// The text; InvalidData "Expected quarjson.Str" otherwise.
  const std::string& str() const;
  /// The live map of an object; InvalidData "Expected quarjson.Obj" otherwise.
  ObjValue& obj();
  const ObjValue& obj() const;
  /// The value under `key` of an object; NoSuchElementException
  /// "key not found: " + key when missing.
  Value& operator[](std::string_view key);
  const Value& operator[](std::string_view key) const;

  /// Replays the tree into the visitor (every index -1) and returns the
  /// visitor's result; the visitor's failures pass unchanged.
  Any transform(AnyVisitor& visitor) const override;
  /// The JSON text: compact with the defaults; non-ASCII kept unless
  /// escapeUnicode.
  std::string render(std::int32_t indent = -1, bool escapeUnicode = false) const;
  /// The compact JSON text.
  std::string toString() const { return render(); }
  /// Writes the compact JSON text as UTF-8 into out.
  void writeBytesTo(strevo::OutputStream& out) const override;
  /// Writes the JSON text with the given layout as UTF-8 into out; a lone
  /// surrogate fails with "malformed" unless escapeUnicode.
  void writeBytesTo(strevo::OutputStream& out, std::int32_t indent, bool escapeUnicode) const;

  /// Equal variants with equal fields; numbers compare as floats (0 equals
  /// -0, NaN equals nothing); objects ignore order. Copies and comparisons
  /// of deep trees do not recurse.
  friend bool operator==(const Value& a, const Value& b);

  /// The number the builder makes of a number text: short integral texts
  /// read as integers, others by correctly rounded decimal conversion.
  /// Throws NumberFormatException for a text its route cannot read.
  static double numberFromText(std::string_view s, std::int32_t decIndex, std::int32_t expIndex);
  /// The visitor that builds a tree from events; results are Any holding a Value.
  static AnyVisitor& builder();
  /// Replays `value` into the visitor (the companion's transform).
  static Any transform(const Value& value, AnyVisitor& visitor) { return value.transform(visitor); }

 private:
  explicit Value(Kind k) noexcept : kind_(k) {}
  /// Moves other's storage into this value, whose kind_ is already other's;
  /// other is null afterwards.
  void takeFrom(Value& other) noexcept {
    switch (kind_) {
      case Kind::Num:
        u_.num = other.u_.num;
        break;
      case Kind::Str:
        new (&u_.str) std::string(std::move(other.u_.str));
        other.u_.str.~basic_string();
        break;
      case Kind::Arr:
        new (&u_.arr) ArrValue(std::move(other.u_.arr));
        other.u_.arr.~ArrValue();
        break;
      case Kind::Obj:
        u_.obj = other.u_.obj;
        break;
      default:
        break;
    }
    other.kind_ = Kind::Null;
  }
  void destroy() noexcept;
  /// A copy of v whose containers are empty (with room for v's entries).
  static Value shallowCopy(const Value& v);
  static void freeTree(Value& v, int levels, std::vector<Value>& pending) noexcept;
  [[noreturn]] void invalid(const char* expected) const;

  Kind kind_;
  // The member named by kind_ is alive; none for null and the booleans.
  union Storage {
    Storage() noexcept : num(0) {}
    ~Storage() {}
    double num;
    std::string str;
    ArrValue arr;
    ObjValue* obj;
  } u_;
};

/// Builds an array value of the items.
Value Arr(std::initializer_list<Value> items = {});
/// Builds an object value: each pair put in order, later repeats replacing.
Value Obj(std::initializer_list<std::pair<std::string, Value>> pairs = {});
inline Value Str(std::string s) { return Value::fromStr(std::move(s)); }
inline Value Num(double d) { return Value::fromNum(d); }
inline Value True() { return Value::trueValue(); }
inline Value False() { return Value::falseValue(); }
inline Value Null() { return Value::null(); }

/// The error of a wrong-variant accessor: msg + " (data: " + compact text + ")".
class InvalidData : public vantle::base::Exception {
 public:
  InvalidData(const Value& data, std::string msg);
  const std::string& msg() const noexcept { return msg_; }
  const Value& data() const noexcept { return data_; }

 private:
  Value data_;
  std::string msg_;
};

/// The transformer of value trees.
class ValueTransformer final : public quarlo::core::Transformer<Value> {
 public:
  static const ValueTransformer& instance();
  Any transform(const Value& input, AnyVisitor& visitor) const override {
    return input.transform(visitor);
  }
};

}  // namespace quarjson
