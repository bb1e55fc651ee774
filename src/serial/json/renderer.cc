// The renderers' slower paths: indentation, escaped strings, numbers that are
// not whole 32-bit values. Each value reserves its room once and is written
// straight into the buffer.
#include "serial/json/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "serial/core/int_text.h"
#include "serial/core/render_utils.h"
#include "serial/core/shortest_decimal.h"

namespace quarjson {

namespace {

constexpr std::int64_t k2p53 = 9007199254740992;
// Texts whose escaped rest is longer reserve their room in pieces.
constexpr std::size_t kDirectEscape = 4096;

}  // namespace

template <class Buffer, class Out>
class Renderer<Buffer, Out>::ArrCtx final : public quarlo::core::ArrVisitor<Any, Any> {
 public:
  explicit ArrCtx(Renderer& r) : r_(r) {}
  AnyVisitor& subVisitor() override { return r_; }
  void visitValue(Any&&, std::int32_t) override { r_.arrayValueDone(); }
  Any visitEnd(std::int32_t) override {
    r_.closeContainer(']');
    return r_.result();
  }

 private:
  Renderer& r_;
};

template <class Buffer, class Out>
class Renderer<Buffer, Out>::ObjCtx final : public quarlo::core::ObjVisitor<Any, Any> {
 public:
  explicit ObjCtx(Renderer& r) : r_(r) {}
  AnyVisitor& visitKey(std::int32_t) override {
    r_.keyStart();
    return r_;
  }
  void visitKeyValue(Any&&) override { r_.keyDone(); }
  AnyVisitor& subVisitor() override { return r_; }
  void visitValue(Any&&, std::int32_t) override { r_.objectValueDone(); }
  Any visitEnd(std::int32_t) override {
    r_.closeContainer('}');
    return r_.result();
  }

 private:
  Renderer& r_;
};

namespace {

// Writes `count` spaces at `o` (none for a negative count, which a negative
// indent other than -1 gives), eight at a time: the room must reach seven
// places further.
template <class Unit>
Unit* spaces(Unit* o, std::int64_t count) {
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  if (count <= 0) return o;
  for (std::int64_t k = 0; k < count; k += 8) std::memcpy(o + k, &kSpaces, 8);
  return o + count;
}

}  // namespace

template <class Buffer, class Out>
auto Renderer<Buffer, Out>::beginIndented(std::size_t room) -> Unit* {
  const unsigned pending = pending_;
  pending_ = 0;
  const std::int64_t count = static_cast<std::int64_t>(indent_) * depth_;
  // The comma, line feed and quote, the spaces with their last word, the room.
  buffer_.ensureRoom(room + static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)) + 10);
  Unit* o = buffer_.arr() + buffer_.length();
  *o = ',';
  o += pending & kComma;
  *o++ = '\n';
  o = spaces(o, count);
  *o = '"';
  return o + (pending >> 2);
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::renderIndent() {
  if (indent_ == -1) return;
  const std::int64_t count = static_cast<std::int64_t>(indent_) * depth_;
  buffer_.ensureRoom(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)) + 8);
  Unit* o = buffer_.arr() + buffer_.length();
  *o++ = '\n';
  buffer_.setLength(static_cast<std::int32_t>(spaces(o, count) - buffer_.arr()));
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::writeLongerString(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const bool quoted = !writingKey_;
  const std::size_t room = n < kDirectLimit ? n : 0;
  Unit* o = beginValue(room + 2);
  *o = '"';
  o += quoted;
  const std::size_t plain =
      room == 0 ? 0 : quarlo::core::copyPlainJsonRun(o, p, 0, n, kBytes || escapeUnicode_);
  if (plain < n) return writeEscaped(s, o, plain, quoted);
  o += n;
  *o = '"';
  endValue(o + quoted);
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::writeLongerKey(std::string_view s, std::uint8_t pending) {
  // Whatever the short path wrote is past the length still: it starts over.
  pending_ = pending;
  keyStart();
  writeLongerString(s);
  keyDone();
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::writeEscaped(std::string_view s, Unit* at, std::size_t plain,
                                         bool quoted) {
  using quarlo::core::RenderUtils;
  if constexpr (kBytes) {
    // Only a byte 0xED can start an encoded surrogate; without one the
    // strict byte path writes what the text path writes.
    if (!escapeUnicode_ && std::memchr(s.data() + plain, 0xED, s.size() - plain) != nullptr) {
      // The strict byte path starts over after the separators: a failure
      // keeps only what precedes the text's first unit of 127 or more.
      buffer_.setLength(static_cast<std::int32_t>(at - quoted - buffer_.arr()));
      RenderUtils::escapeByte(nullptr, buffer_, s, false, quoted);
      flushCharBuilder();
      return;
    }
  }
  buffer_.setLength(static_cast<std::int32_t>(at + plain - buffer_.arr()));
  const std::size_t rest = s.size() - plain;
  if (rest > kDirectEscape) {
    RenderUtils::appendEscaped(buffer_, s, plain, escapeUnicode_);
    if (quoted) buffer_.append('"');
    return flushCharBuilder();
  }
  // The rest of a shorter text in one reservation for its worst case.
  buffer_.ensureLength(static_cast<std::int32_t>(RenderUtils::escapeRoom(rest) + 1));
  Unit* o = RenderUtils::escapeRange(buffer_.arr() + buffer_.length(), s, plain, s.size(),
                                     escapeUnicode_);
  *o = '"';
  endValue(o + quoted);
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::writeInt64(std::int64_t i) {
  const bool quote = (i < -k2p53 || i > k2p53) && !writingKey_;
  Unit* o = beginValue(22);
  *o = '"';
  o = quarlo::core::writeSigned(o + quote, i);
  *o = '"';
  endValue(o + quote);
}

template <class Buffer, class Out>
ArrPtr Renderer<Buffer, Out>::visitArray(std::int32_t, std::int32_t) {
  openContainer('[');
  return std::make_unique<ArrCtx>(*this);
}

template <class Buffer, class Out>
ObjPtr Renderer<Buffer, Out>::visitJsonableObject(std::int32_t, std::int32_t) {
  openContainer('{');
  return std::make_unique<ObjCtx>(*this);
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitUInt64(std::uint64_t v, std::int32_t index) {
  if (v < (std::uint64_t{1} << 31)) return visitInt32(static_cast<std::int32_t>(v), index);
  return JsVisitor::visitUInt64(v, index);
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::writeOtherFloat64(double d) {
  if (std::isnan(d)) return writeString("NaN");
  if (std::isinf(d)) return writeString(d > 0 ? "Infinity" : "-Infinity");
  Unit* o = beginValue(quarlo::core::kDoubleRoom);
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    o = quarlo::core::writeSigned(o, static_cast<std::int64_t>(d));
  } else {
    quarlo::core::DoubleToDecimal<Unit> f(o);
    o += f.toString(d);
  }
  endValue(o);
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitFloat32(float f, std::int32_t index) {
  if (std::isnan(f)) return visitNonNullString("NaN", index);
  if (std::isinf(f)) return visitNonNullString(f > 0 ? "Infinity" : "-Infinity", index);
  if (f == std::trunc(f) && f >= -2147483648.0f && f < 2147483648.0f) {
    writeInt32(static_cast<std::int32_t>(f));
    return result();
  }
  Unit* o = beginValue(quarlo::core::kFloatRoom);
  quarlo::core::FloatToDecimal<Unit> fmt(o);
  endValue(o + fmt.toString(f));
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                                                   std::int32_t) {
  writeAscii(s);
  return result();
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::writeAscii(std::string_view text) {
  flushBuffer();
  buffer_.ensureRoom(text.size());
  std::memcpy(buffer_.arr() + buffer_.length(), text.data(), text.size());
  endValue(buffer_.arr() + buffer_.length() + text.size());
}

template class Renderer<quarlo::core::CharBuilder, std::string>;
template class Renderer<quarlo::core::CharBuilder, strevo::OutputStream>;
template class Renderer<quarlo::core::ByteBuilder, strevo::OutputStream>;

std::string StringRenderer::toString() const {
  return "StringRenderer(" + std::to_string(indent()) + "," + (escapeUnicode() ? "true" : "false") +
         ")";
}

}  // namespace quarjson
