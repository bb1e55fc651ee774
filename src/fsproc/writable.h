// Values that write themselves as bytes into an output stream: texts, input
// streams, file sources, JSON and MessagePack values all go through
// `Writable`; a `Readable` is a writable that is also a byte source.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "fsproc/stream.h"

namespace strevo {

/// Something that writes all of its bytes, in order, into an output stream.
class Writable {
 public:
  class StringWritable;

  virtual ~Writable() = default;
  /// Writes every byte of the value into `out`; neither flushes nor closes
  /// it. Failures of `out` propagate unchanged.
  virtual void writeBytesTo(OutputStream& out) const = 0;
};

/// A writable that is also a byte source. Writing it copies its stream into
/// the output and closes the stream, so a stream-backed one is written once.
class Readable : public Writable {
 public:
  class InputStreamReadable;

  /// Hands the source's input stream to `f` and returns what `f` returns;
  /// failures of `f` propagate unchanged.
  template <typename F>
  std::invoke_result_t<F&, InputStream&> readBytesThrough(F&& f) const {
    using R = std::invoke_result_t<F&, InputStream&>;
    if constexpr (std::is_void_v<R>) {
      withStream([&f](InputStream& in) { f(in); });
    } else {
      std::optional<R> result;
      withStream([&f, &result](InputStream& in) { result.emplace(f(in)); });
      return std::move(*result);
    }
  }

  /// Copies the stream into `out` (`Internal::transfer`), closing the stream.
  void writeBytesTo(OutputStream& out) const override;

 protected:
  /// Calls `f` with the source's input stream.
  virtual void withStream(const std::function<void(InputStream&)>& f) const = 0;
};

/// The UTF-8 encoding of a text (its field `s`). Written in pieces of 8192
/// UTF-16 code units, one write per piece, so a long text is never encoded
/// whole; a surrogate pair is never split, a lone surrogate is written "?".
class Writable::StringWritable final : public Writable {
 public:
  explicit StringWritable(std::string s) : s_(std::move(s)) {}
  const std::string& s() const noexcept { return s_; }
  void writeBytesTo(OutputStream& out) const override;

 private:
  std::string s_;
};

/// Every byte that its input stream (field `i`) still delivers. The first
/// write reads the stream to its end and closes it.
class Readable::InputStreamReadable final : public Readable {
 public:
  /// Shares ownership of the stream.
  explicit InputStreamReadable(std::shared_ptr<InputStream> i) : i_(std::move(i)) {}
  /// Borrows a stream that outlives the value.
  explicit InputStreamReadable(InputStream& i) : i_(std::shared_ptr<InputStream>(), &i) {}
  InputStream& i() const noexcept { return *i_; }

 protected:
  void withStream(const std::function<void(InputStream&)>& f) const override { f(*i_); }

 private:
  std::shared_ptr<InputStream> i_;
};

/// Passes a readable where a writable is expected: it is that readable.
inline const Writable& readableWritable(const Readable& r) noexcept { return r; }

}  // namespace strevo
