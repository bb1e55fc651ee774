// The MessagePack forms the writer picks for each event (not always the
// shortest: 256..32767 take the signed 16-bit form), all big-endian.
#include "serial/msgpack/msgpack_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/text.h"

namespace quarmsg {

using quarlo::core::ArrVisitor;
using quarlo::core::ArrVisitorPtr;
using quarlo::core::ObjVisitor;
using quarlo::core::ObjVisitorPtr;

namespace {

// Turns visitor events into MessagePack bytes, collected in one buffer that plain values and
// containers share. An event appends a marker and its big-endian tail through appendMarked, then
// calls done, which hands the buffer to the stream if it holds more than the current depth allows.
// visitArray and visitObject append a header, raise depth_ and return a context that sends the
// elements back to the same writer; its visitEnd lowers depth_ and flushes again. Containers must
// be ended once each, innermost first, or depth_ is wrong and bytes stay buffered.
constexpr std::int32_t kNestedFlushThreshold = 1000;

// Stores the low `width` bytes of v at arr[i + 1 ...], most significant first.
void writeUInt(std::uint8_t* arr, std::int32_t i, int width, std::uint64_t v) {
  // A width of 0 stores nothing, and bits above the width are dropped: -129 sign-extended to 64
  // bits leaves FF 7F at width 2.
  for (int b = 0; b < width; ++b) {
    arr[i + 1 + b] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - b)));
  }
}

}  // namespace

// The elements' bytes go straight to the writer, so visitValue has nothing to collect. Elements
// are not counted here: the caller must visit exactly as many as the header announced.
class MsgPackWriter::ArrContext final : public ArrVisitor<Any, Any> {
 public:
  explicit ArrContext(MsgPackWriter& writer) : writer_(writer) {}
  AnyVisitor& subVisitor() override { return writer_; }
  void visitValue(Any&&, std::int32_t) override {}
  Any visitEnd(std::int32_t) override { return writer_.endContainer(); }

 private:
  MsgPackWriter& writer_;
};

// Keys and values both go to the writer itself, so the call order alone (key, value, key, value)
// makes the map's layout.
class MsgPackWriter::ObjContext final : public ObjVisitor<Any, Any> {
 public:
  explicit ObjContext(MsgPackWriter& writer) : writer_(writer) {}
  AnyVisitor& visitKey(std::int32_t) override { return writer_; }
  void visitKeyValue(Any&&) override {}
  AnyVisitor& subVisitor() override { return writer_; }
  void visitValue(Any&&, std::int32_t) override {}
  Any visitEnd(std::int32_t) override { return writer_.endContainer(); }

 private:
  MsgPackWriter& writer_;
};

void MsgPackWriter::appendMarked(std::uint8_t marker, int width, std::uint64_t value) {
  // The bytes are stored directly in the array, so room is reserved first and the length is moved
  // by hand at the end.
  byteBuilder_.ensureLength(1 + width);
  const std::int32_t i = byteBuilder_.length();
  byteBuilder_.arr()[i] = marker;
  writeUInt(byteBuilder_.arr(), i, width, value);
  byteBuilder_.setLength(i + 1 + width);
}

void MsgPackWriter::appendPayload(const std::uint8_t* bytes, std::int32_t offset,
                                  std::int32_t len) {
  // With no bytes to copy the pointer is not used, so it may be null then.
  if (len > 0) byteBuilder_.appendAll(bytes, offset, len);
}

void MsgPackWriter::flushElemBuilder() {
  byteBuilder_.writeOutToIfLongerThan(out_, depth_ == 0 ? 0 : kNestedFlushThreshold);
}

Any MsgPackWriter::done() {
  flushElemBuilder();
  return &out_;
}

Any MsgPackWriter::endContainer() {
  // Lowered before done, so that the end of the outermost container flushes with threshold 0 and
  // sends whatever is left.
  --depth_;
  return done();
}

ArrVisitorPtr<Any, Any> MsgPackWriter::visitArray(std::int32_t length, std::int32_t) {
  if (length < 0) {
    throw vantle::base::requirementFailed("Length of quarmsg array must be known up front");
  }
  // The length check and the allocation come before any change of depth_ or the buffer, so a throw
  // from either leaves the writer usable.
  auto context = std::make_unique<ArrContext>(*this);
  ++depth_;
  if (length <= 15) {
    appendMarked(static_cast<std::uint8_t>(0x90 + length), 0, 0);
  } else if (length <= 65535) {
    appendMarked(0xDC, 2, static_cast<std::uint64_t>(length));
  } else {
    appendMarked(0xDD, 4, static_cast<std::uint64_t>(length));
  }
  // No flush here: the header waits in the buffer until an element or visitEnd calls done.
  return context;
}

ObjVisitorPtr<Any, Any> MsgPackWriter::visitObject(std::int32_t length, bool, std::int32_t) {
  if (length < 0) {
    throw vantle::base::requirementFailed("Length of quarmsg object must be known up front");
  }
  auto context = std::make_unique<ObjContext>(*this);
  ++depth_;
  if (length <= 15) {
    appendMarked(static_cast<std::uint8_t>(0x80 + length), 0, 0);
  } else if (length <= 65535) {
    appendMarked(0xDE, 2, static_cast<std::uint64_t>(length));
  } else {
    appendMarked(0xDF, 4, static_cast<std::uint64_t>(length));
  }
  return context;
}

Any MsgPackWriter::visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                               std::int32_t) {
  // Without this, -1 would take the one-byte form and announce 255 bytes that never follow.
  if (len < 0) len = 0;
  if (len <= 255) {
    appendMarked(0xC4, 1, static_cast<std::uint64_t>(len));
  } else if (len <= 65535) {
    appendMarked(0xC5, 2, static_cast<std::uint64_t>(len));
  } else {
    appendMarked(0xC6, 4, static_cast<std::uint64_t>(len));
  }
  appendPayload(bytes, offset, len);
  return done();
}

Any MsgPackWriter::visitChar(char16_t c, std::int32_t) {
  // A 16-bit number whatever its size, not a string: 'A' becomes CD 00 41.
  appendMarked(0xCD, 2, c);
  return done();
}

Any MsgPackWriter::visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset,
                            std::int32_t len, std::int32_t) {
  if (len < 0) len = 0;
  // Cut to eight bits first: a sign-extended -1 would overwrite the length it is combined with
  // below.
  const auto tagByte = static_cast<std::uint8_t>(tag);
  // These five lengths have markers that imply them, so just the tag follows; other lengths, 0
  // included, are written out.
  switch (len) {
    case 1:
      appendMarked(0xD4, 1, tagByte);
      break;
    case 2:
      appendMarked(0xD5, 1, tagByte);
      break;
    case 4:
      appendMarked(0xD6, 1, tagByte);
      break;
    case 8:
      appendMarked(0xD7, 1, tagByte);
      break;
    case 16:
      appendMarked(0xD8, 1, tagByte);
      break;
    default:
      if (len <= 255) {
        // Length and tag go out as one number, the tag in the lowest byte: length 17 with tag 5 is
        // 0x1105, written 11 05.
        appendMarked(0xC7, 2, static_cast<std::uint64_t>(len) << 8 | tagByte);
      } else if (len <= 65535) {
        appendMarked(0xC8, 3, static_cast<std::uint64_t>(len) << 8 | tagByte);
      } else {
        appendMarked(0xC9, 5, static_cast<std::uint64_t>(len) << 8 | tagByte);
      }
  }
  appendPayload(bytes, offset, len);
  return done();
}

Any MsgPackWriter::visitFalse(std::int32_t) {
  appendMarked(0xC2, 0, 0);
  return done();
}

Any MsgPackWriter::visitTrue(std::int32_t) {
  appendMarked(0xC3, 0, 0);
  return done();
}

Any MsgPackWriter::visitNull(std::int32_t) {
  appendMarked(0xC0, 0, 0);
  return done();
}

Any MsgPackWriter::visitFloat32(float value, std::int32_t) {
  const std::uint32_t bits = std::isnan(value) ? 0x7FC00000U : std::bit_cast<std::uint32_t>(value);
  appendMarked(0xCA, 4, bits);
  return done();
}

Any MsgPackWriter::visitFloat64(double value, std::int32_t) {
  const std::uint64_t bits =
      std::isnan(value) ? 0x7FF8000000000000ULL : std::bit_cast<std::uint64_t>(value);
  appendMarked(0xCB, 8, bits);
  return done();
}

Any MsgPackWriter::visitInt32(std::int32_t i, std::int32_t) {
  // Sign-extended, so the low bytes are the two's complement at any width: -33 ends in DF.
  const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(i));
  if (i >= 0) {
    if (i <= 127) {
      appendMarked(static_cast<std::uint8_t>(i), 0, 0);
    } else if (i <= 255) {
      appendMarked(0xCC, 1, bits);
    } else if (i <= 32767) {
      appendMarked(0xD1, 2, bits);
    } else if (i <= 65535) {
      appendMarked(0xCD, 2, bits);
    } else {
      appendMarked(0xD2, 4, bits);
    }
  } else if (i >= -32) {
    // For -32..-1 the low byte, E0..FF, is marker and value at once.
    appendMarked(static_cast<std::uint8_t>(bits), 0, 0);
  } else if (i >= -128) {
    appendMarked(0xD0, 1, bits);
  } else if (i >= -32768) {
    appendMarked(0xD1, 2, bits);
  } else {
    appendMarked(0xD2, 4, bits);
  }
  return done();
}

Any MsgPackWriter::visitInt64(std::int64_t l, std::int32_t index) {
  // Values of the 32-bit range share visitInt32's forms, so a number encodes alike whichever
  // integer event brings it.
  if (l >= INT32_MIN && l <= INT32_MAX) return visitInt32(static_cast<std::int32_t>(l), index);
  // The test l > 0 keeps out values below -2147483648, which also meet the upper bound but need
  // eight bytes.
  if (l > 0 && l <= 0xFFFFFFFFLL) {
    appendMarked(0xCE, 4, static_cast<std::uint64_t>(l));
  } else {
    appendMarked(0xD3, 8, static_cast<std::uint64_t>(l));
  }
  return done();
}

Any MsgPackWriter::visitUInt64(std::uint64_t u, std::int32_t index) {
  // With the top bit clear the value fits a signed 64-bit integer; from 2^63 up only the unsigned
  // form can hold it.
  if ((u >> 63) == 0) return visitInt64(static_cast<std::int64_t>(u), index);
  appendMarked(0xCF, 8, u);
  return done();
}

Any MsgPackWriter::visitString(std::string_view s, std::int32_t) {
  // Declared outside the if because s may come to point into it and is read until the end of the
  // method.
  std::string replaced;
  if (vantle::base::hasLoneSurrogate(s)) {
    replaced = vantle::base::toOutputUtf8(s);
    s = replaced;
  }
  // Counted after the replacement, since the header must give the bytes really written: a
  // three-byte lone surrogate shrinks to one.
  const auto n = static_cast<std::int32_t>(s.size());
  byteBuilder_.ensureLength(5 + n);  // header and text in one reservation
  if (n <= 31) {
    appendMarked(static_cast<std::uint8_t>(0xA0 + n), 0, 0);
  } else if (n <= 255) {
    appendMarked(0xD9, 1, static_cast<std::uint64_t>(n));
  } else if (n <= 65535) {
    appendMarked(0xDA, 2, static_cast<std::uint64_t>(n));
  } else {
    appendMarked(0xDB, 4, static_cast<std::uint64_t>(n));
  }
  byteBuilder_.appendAll(reinterpret_cast<const std::uint8_t*>(s.data()), 0, n);
  return done();
}

}  // namespace quarmsg
