// Typed codecs over the visitor protocol. A `Reader<T>` is a visitor whose
// non-null results hold a T (null gives the empty Any); a `Writer<T>` pushes
// the events of one T into any visitor; a `ReadWriter<T>` pairs the two.
// Codecs are built once and shared; all per-read state lives in the container
// contexts that a reader opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "serial/core/delegate.h"
#include "serial/core/simple_visitor.h"
#include "serial/core/visitor.h"

namespace quarlo {

using Any = core::Any;
using AnyVisitor = core::AnyVisitor;
using ArrCtx = core::ArrVisitor<Any, Any>;
using ObjCtx = core::ObjVisitor<Any, Any>;
using ArrCtxPtr = core::ArrVisitorPtr<Any, Any>;
using ObjCtxPtr = core::ObjVisitorPtr<Any, Any>;
/// The base of readers that name what they expect and refuse the rest.
using SimpleVisitor = core::SimpleVisitor<Any, Any>;

/// The "expected ..." words of a reader: its own for simple readers, else
/// "expected value".
std::string expectedMsgOf(AnyVisitor& reader);

/// A reader of T: a typed handle on a shared visitor.
template <class T>
class Reader {
 public:
  using Value = T;
  Reader() = default;
  explicit Reader(std::shared_ptr<AnyVisitor> visitor) : visitor_(std::move(visitor)) {}
  template <class V, class = std::enable_if_t<std::is_base_of_v<AnyVisitor, V>>>
  explicit Reader(std::shared_ptr<V> visitor) : visitor_(std::move(visitor)) {}

  AnyVisitor& visitor() const { return *visitor_; }
  const std::shared_ptr<AnyVisitor>& shared() const noexcept { return visitor_; }
  std::string expectedMsg() const { return expectedMsgOf(*visitor_); }
  /// Whether both are the same reader object.
  friend bool operator==(const Reader& a, const Reader& b) { return a.visitor_ == b.visitor_; }

  /// A reader whose non-null results are f applied to this reader's results,
  /// once per completed value; null stays null and f never sees it.
  template <class F, class U = std::decay_t<std::invoke_result_t<F&, T&&>>>
  Reader<U> map(F f) const;

 private:
  std::shared_ptr<AnyVisitor> visitor_;
};

/// The encoding of one type; `write0` sends exactly one value's events.
template <class T>
class WriterImpl {
 public:
  virtual ~WriterImpl() = default;
  virtual Any write0(AnyVisitor& out, const T& value) const = 0;
};

/// A writer that writes a value as the entries of an object, so that a
/// family writer can put its tag entry in front of them.
template <class T>
class ObjectWriterImpl : public WriterImpl<T> {
 public:
  /// The number of entries `writeToObject` writes for `value`.
  virtual std::int32_t length(const T& value) const = 0;
  /// Writes those entries into an object context the caller opened.
  virtual void writeToObject(ObjCtx& ctx, const T& value) const = 0;
  /// visitObject(length, true, -1), the entries, visitEnd(-1).
  Any write0(AnyVisitor& out, const T& value) const override {
    ObjCtxPtr ctx = out.visitObject(length(value), true, -1);
    writeToObject(*ctx, value);
    return ctx->visitEnd(-1);
  }
};

/// A writer of T: a typed handle on a shared encoding.
template <class T>
class Writer {
 public:
  using Value = T;
  Writer() = default;
  explicit Writer(std::shared_ptr<const WriterImpl<T>> impl) : impl_(std::move(impl)) {}

  /// Sends the value's events into `out`; returns out's result.
  Any write(AnyVisitor& out, const T& value) const { return impl_->write0(out, value); }
  /// `write` with the arguments swapped: a writer as a source of events.
  Any transform(const T& value, AnyVisitor& out) const { return impl_->write0(out, value); }
  /// The object-entries form, when this writer has one.
  const ObjectWriterImpl<T>* asObjectWriter() const {
    return dynamic_cast<const ObjectWriterImpl<T>*>(impl_.get());
  }
  const WriterImpl<T>& impl() const { return *impl_; }

 private:
  std::shared_ptr<const WriterImpl<T>> impl_;
};

/// A writer from a function (out, value) -> out's result.
template <class T, class F>
Writer<T> makeWriter(F write0) {
  struct Fn final : WriterImpl<T> {
    explicit Fn(F f) : f_(std::move(f)) {}
    Any write0(AnyVisitor& out, const T& value) const override { return f_(out, value); }
    F f_;
  };
  return Writer<T>(std::make_shared<const Fn>(std::move(write0)));
}

/// Writes one entry into an object context: the key as a string, then the
/// value through `writer`.
template <class T>
void writeSnippet(ObjCtx& ctx, std::string_view key, const Writer<T>& writer, const T& value) {
  AnyVisitor& keyVisitor = ctx.visitKey(-1);
  ctx.visitKeyValue(keyVisitor.visitString(key, -1));
  AnyVisitor& valueVisitor = ctx.subVisitor();
  ctx.visitValue(writer.write(valueVisitor, value), -1);
}

/// One object that reads and writes T.
template <class T>
struct ReadWriter {
  using Value = T;
  Reader<T> reader;
  Writer<T> writer;

  /// A codec of U: writes f(u) through this codec, reads g(t) of its results.
  template <class U, class F, class G>
  ReadWriter<U> bimap(F f, G g) const;
};

/// Pairs a reader and a writer of one type. A tagged family reader keeps
/// reading both the bare-string and the object forms.
template <class T>
ReadWriter<T> join(Reader<T> reader, Writer<T> writer) {
  return ReadWriter<T>{std::move(reader), std::move(writer)};
}

namespace detail {

// A reader that refuses a JSON null that its inner reader reads as no value
// with "expected ... got null", and forwards everything else: the element and
// field readers of values that may not be absent, so that the refusal names
// the value's own position and path. Readers that make a value of null (the
// unit reader, the JSON tree reader) keep it.
class RefuseNull final : public core::Delegate<Any, Any> {
 public:
  explicit RefuseNull(std::shared_ptr<AnyVisitor> inner)
      : core::Delegate<Any, Any>(*inner), inner_(std::move(inner)) {}
  Any visitNull(std::int32_t index) override {
    Any value = inner_->visitNull(index);
    if (value.empty()) throw core::Abort(expectedMsgOf(*inner_) + " got null");
    return value;
  }

 private:
  std::shared_ptr<AnyVisitor> inner_;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The reader behind `Reader::map`: the mapping applied to each non-null
// result of the source reader, which it keeps alive.
class FnMapReader final : public core::MapReader<Any, Any, Any> {
 public:
  FnMapReader(std::shared_ptr<AnyVisitor> source, std::function<Any(Any&&)> f)
      : core::MapReader<Any, Any, Any>(*source), source_(std::move(source)), f_(std::move(f)) {}
  Any mapNonNullsFunction(Any v) override {
    if (v.empty()) return Any();
    return f_(std::move(v));
  }

 private:
  std::shared_ptr<AnyVisitor> source_;
  std::function<Any(Any&&)> f_;
};

}  // namespace detail

/// The reader itself when T may be absent (std::optional), else a reader
/// that refuses null with "expected ... got null".
template <class T>
Reader<T> refuseNull(const Reader<T>& reader) {
  if constexpr (detail::IsOptional<T>::value) {
    return reader;
  } else {
    return Reader<T>(std::make_shared<detail::RefuseNull>(reader.shared()));
  }
}

template <class T>
template <class F, class U>
Reader<U> Reader<T>::map(F f) const {
  return Reader<U>(std::make_shared<detail::FnMapReader>(
      visitor_, [f = std::move(f)](Any&& v) -> Any { return Any(f(v.take<T>())); }));
}

template <class T>
template <class U, class F, class G>
ReadWriter<U> ReadWriter<T>::bimap(F f, G g) const {
  Writer<T> w = writer;
  return ReadWriter<U>{reader.map(std::move(g)),
                       makeWriter<U>([w, f = std::move(f)](AnyVisitor& out, const U& u) {
                         return w.write(out, f(u));
                       })};
}

}  // namespace quarlo
