// The visitor protocol: one event interface through which every source of
// structured data (the JSON parser, value trees, buffered values, typed
// writers) drives every sink (renderers, builders, typed readers).
//
// A source calls the sink depth first; plain values are one call each, and a
// container opens a context (ArrVisitor / ObjVisitor) that receives the
// results of its elements and hands back the container's result at visitEnd.
// Results that pass between a context and its sub-visitors are type-erased in
// `quarlo::core::Any`, so sub-visitors are always `Visitor<Any, Any>`; only
// the outermost visitor of a read or write may have other parameters.
//
// Every event carries `index`: the input position (16-bit code units from the
// start of the JSON text) at which the value starts, or -1 without input.
// Texts are UTF-8 (WTF-8 where a lone surrogate can arise) and are lent for
// the duration of the call only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "serial/core/any.h"

namespace quarlo::core {

template <class T, class J>
class ArrVisitor;
template <class T, class J>
class ObjVisitor;
template <class T, class J>
class Visitor;

/// The visitor that every sub-visitor is: results carried in `Any`.
using AnyVisitor = Visitor<Any, Any>;

/// The context of an open container. T names what the container accepts
/// from its sub-visitors (carried in an Any); J is the container's result.
template <class T, class J>
class ObjArrVisitor {
 public:
  virtual ~ObjArrVisitor() = default;
  /// True for an object context, false for an array context.
  virtual bool isObj() const = 0;
  /// The context itself (a convenience for drivers; no effect).
  ObjArrVisitor& narrow() { return *this; }
  /// The visitor that receives the next element, or the value of the
  /// current entry. It stays owned by the context (or by the visitor).
  virtual AnyVisitor& subVisitor() = 0;
  /// Hands the result of the sub-visitor's value to the container.
  virtual void visitValue(Any&& value, std::int32_t index) = 0;
  /// Closes the container and returns its result.
  virtual J visitEnd(std::int32_t index) = 0;
};

/// The context of an open array.
template <class T, class J>
class ArrVisitor : public ObjArrVisitor<T, J> {
 public:
  bool isObj() const final { return false; }
};

/// The context of an open object: per entry visitKey, the key's events,
/// visitKeyValue, then subVisitor, the value's events and visitValue.
template <class T, class J>
class ObjVisitor : public ObjArrVisitor<T, J> {
 public:
  bool isObj() const final { return true; }
  /// The visitor that receives the next key.
  virtual AnyVisitor& visitKey(std::int32_t index) = 0;
  /// Hands the key visitor's result to the object before the entry's value.
  virtual void visitKeyValue(Any&& key) = 0;
};

template <class T, class J>
using ArrVisitorPtr = std::unique_ptr<ArrVisitor<T, J>>;
template <class T, class J>
using ObjVisitorPtr = std::unique_ptr<ObjVisitor<T, J>>;

/// A sink of events, typed by what its contexts accept (T) and by its result
/// (J). A sink refuses a value by throwing `Abort` from the delivering call.
template <class T, class J>
class Visitor {
 public:
  using Input = T;
  using Result = J;
  virtual ~Visitor() = default;

  /// Opens an array; `length` is the element count when known, else -1.
  virtual ArrVisitorPtr<T, J> visitArray(std::int32_t length, std::int32_t index) = 0;
  /// A byte string: bytes[offset, offset + len).
  virtual J visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                        std::int32_t index) = 0;
  /// A single 16-bit code unit.
  virtual J visitChar(char16_t c, std::int32_t index) = 0;
  /// A MessagePack extension value: its tag and payload bytes[offset, offset + len).
  virtual J visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset,
                     std::int32_t len, std::int32_t index) = 0;
  virtual J visitFalse(std::int32_t index) = 0;
  virtual J visitFloat32(float value, std::int32_t index) = 0;
  virtual J visitFloat64(double value, std::int32_t index) = 0;
  /// A number as decimal text in chars[start, start + length); decIndex and
  /// expIndex are the positions of "." and of the exponent letter within
  /// that text, or -1. The default copies the text and calls
  /// visitFloat64StringParts on this visitor.
  virtual J visitFloat64CharParts(const char* chars, std::int32_t start, std::int32_t length,
                                  std::int32_t decIndex, std::int32_t expIndex,
                                  std::int32_t index) {
    const std::string text(chars + start, static_cast<std::size_t>(length));
    return visitFloat64StringParts(text, decIndex, expIndex, index);
  }
  /// A floating-point number as text (its shortest decimal text; "NaN").
  virtual J visitFloat64String(std::string_view s, std::int32_t index) = 0;
  /// A number as decimal text, with the positions of "." and the exponent.
  virtual J visitFloat64StringParts(std::string_view s, std::int32_t decIndex,
                                    std::int32_t expIndex, std::int32_t index) = 0;
  virtual J visitInt32(std::int32_t value, std::int32_t index) = 0;
  virtual J visitInt64(std::int64_t value, std::int32_t index) = 0;
  virtual J visitNull(std::int32_t index) = 0;
  /// Opens an object; `jsonableKeys` is true when every key arrives as a string.
  virtual ObjVisitorPtr<T, J> visitObject(std::int32_t length, bool jsonableKeys,
                                          std::int32_t index) = 0;
  virtual J visitString(std::string_view s, std::int32_t index) = 0;
  virtual J visitTrue(std::int32_t index) = 0;
  /// A non-negative integer up to 2^64 - 1.
  virtual J visitUInt64(std::uint64_t value, std::int32_t index) = 0;
};

/// A source that replays a value of type I into any visitor and returns the
/// visitor's result for the whole value.
template <class I>
class Transformer {
 public:
  virtual ~Transformer() = default;
  virtual Any transform(const I& input, AnyVisitor& visitor) const = 0;
};

/// A sink's refusal of a value; its message is `msg` unchanged.
class Abort : public vantle::base::Exception {
 public:
  explicit Abort(std::string msg);
  const std::string& msg() const noexcept { return messageOrEmpty(); }
  friend bool operator==(const Abort& a, const Abort& b) { return a.msg() == b.msg(); }
};

/// A failure with its input position: the message is clue, " at index " and
/// the index. `line` and `col` are -1 unless a source knows them.
class AbortException : public vantle::base::Exception {
 public:
  AbortException(std::string clue, std::int32_t index, std::int32_t line, std::int32_t col,
                 std::exception_ptr cause);
  const std::string& clue() const noexcept { return clue_; }
  std::int32_t index() const noexcept { return index_; }
  std::int32_t line() const noexcept { return line_; }
  std::int32_t col() const noexcept { return col_; }

 private:
  std::string clue_;
  std::int32_t index_;
  std::int32_t line_;
  std::int32_t col_;
};

/// Runs `body`; a refusal (`Abort`) thrown from it becomes an AbortException
/// at `index`. Every other error passes unchanged.
template <class F>
decltype(auto) rejectAt(std::int32_t index, F&& body) {
  try {
    return body();
  } catch (const Abort& a) {
    throw AbortException(a.msg(), index, -1, -1, std::current_exception());
  }
}

}  // namespace quarlo::core
