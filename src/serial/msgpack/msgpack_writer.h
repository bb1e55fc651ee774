// quarmsg::MsgPackWriter: a visitor that encodes the events it receives as
// MessagePack and writes the bytes to an output stream. Containers must know
// their lengths up front (they are length-prefixed); bytes reach the stream
// when a top-level value is complete, and inside containers in pieces of
// more than 1000 bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "fsproc/stream.h"
#include "serial/core/char_builder.h"
#include "serial/msgpack/msg_visitor.h"

namespace quarmsg {

/// Encodes one or more top-level values, one after another, into `out`.
class MsgPackWriter final : public MsgVisitor {
 public:
  /// A writer over `out`, which it uses only to write (never to flush or
  /// close) and which must outlive it. Every event returns an Any holding
  /// `&out`; write errors of `out` pass unchanged.
  explicit MsgPackWriter(strevo::OutputStream& out) : out_(out) {}

  /// Opens an array of exactly `length` elements; -1 (not known) or any
  /// other negative length throws IllegalArgumentException "requirement
  /// failed: Length of quarmsg array must be known up front".
  quarlo::core::ArrVisitorPtr<Any, Any> visitArray(std::int32_t length,
                                                   std::int32_t index) override;
  /// Opens a map of exactly `length` entries; a negative length throws as
  /// visitArray does, naming a quarmsg object.
  quarlo::core::ObjVisitorPtr<Any, Any> visitObject(std::int32_t length, bool jsonableKeys,
                                                    std::int32_t index) override;
  /// bytes[offset, offset + len); a negative len is written as no bytes.
  Any visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                  std::int32_t index) override;
  Any visitChar(char16_t c, std::int32_t index) override;
  /// tag and bytes[offset, offset + len); a negative len is written as no bytes.
  Any visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
               std::int32_t index) override;
  Any visitFalse(std::int32_t index) override;
  /// Every NaN is written as the one quiet NaN.
  Any visitFloat32(float value, std::int32_t index) override;
  /// Every NaN is written as the one quiet NaN.
  Any visitFloat64(double value, std::int32_t index) override;
  Any visitInt32(std::int32_t value, std::int32_t index) override;
  Any visitInt64(std::int64_t value, std::int32_t index) override;
  Any visitNull(std::int32_t index) override;
  /// UTF-8, each lone surrogate written as "?".
  Any visitString(std::string_view s, std::int32_t index) override;
  Any visitTrue(std::int32_t index) override;
  Any visitUInt64(std::uint64_t value, std::int32_t index) override;

  /// Containers opened and not yet ended.
  std::int32_t depth() const noexcept { return depth_; }

 private:
  class ArrContext;
  class ObjContext;

  // Appends a marker byte and the low `width` bytes of `value`, most
  // significant first.
  void appendMarked(std::uint8_t marker, int width, std::uint64_t value);
  void appendPayload(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len);
  // Hands the buffer to out_ when it holds more than the threshold of the
  // current depth (0 at the top level, 1000 inside containers).
  void flushElemBuilder();
  // Flushes and returns the events' result.
  Any done();
  Any endContainer();

  strevo::OutputStream& out_;
  quarlo::core::ByteBuilder byteBuilder_;
  std::int32_t depth_ = 0;
};

}  // namespace quarmsg
