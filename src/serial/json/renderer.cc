// The renderers' rules: pending separators kept as flags, literals and numbers
// written straight into the buffer after one reservation each.
#include "serial/json/renderer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "serial/core/render_utils.h"
#include "serial/json/shortest_decimal.h"

namespace quarjson {

namespace {

constexpr std::int64_t k2p53 = 9007199254740992;

// The escaping works on UTF-8 directly, so neither path needs scratch space.
template <class Buffer>
void escapeInto(Buffer& buffer, std::string_view s, bool escapeUnicode, bool quoted) {
  if constexpr (std::is_same_v<Buffer, quarlo::core::CharBuilder>) {
    quarlo::core::RenderUtils::escapeChar(nullptr, buffer, s, escapeUnicode, quoted);
  } else {
    quarlo::core::RenderUtils::escapeByte(nullptr, buffer, s, escapeUnicode, quoted);
  }
}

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

template <class Buffer, class Out>
void Renderer<Buffer, Out>::flushBuffer() {
  if (commaPending_) {
    buffer_.append(',');
    commaPending_ = false;
  }
  if (indentPending_) {
    renderIndent();
    indentPending_ = false;
  }
  if (quotePending_) {
    buffer_.append('"');
    quotePending_ = false;
  }
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::renderIndent() {
  if (indent_ == -1) return;
  const std::int64_t spaces = static_cast<std::int64_t>(indent_) * depth_;
  buffer_.ensureLength(static_cast<std::int32_t>(spaces + 1));
  auto* o = buffer_.arr() + buffer_.length();
  o[0] = '\n';
  std::memset(o + 1, ' ', static_cast<std::size_t>(spaces));
  buffer_.setLength(buffer_.length() + static_cast<std::int32_t>(spaces) + 1);
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::openContainer(char bracket) {
  flushBuffer();
  buffer_.append(static_cast<typename std::remove_reference_t<decltype(*buffer_.arr())>>(bracket));
  ++depth_;
  indentPending_ = true;
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::arrayValueDone() {
  flushBuffer();
  commaPending_ = true;
  indentPending_ = true;
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::keyStart() {
  quotePending_ = true;
  writingKey_ = true;
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::keyDone() {
  buffer_.append('"');
  writingKey_ = false;
  buffer_.append(':');
  if (indent_ != -1) buffer_.append(' ');
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::objectValueDone() {
  commaPending_ = true;
  indentPending_ = true;
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::closeContainer(char bracket) {
  --depth_;
  if (indentPending_ && commaPending_) renderIndent();
  indentPending_ = false;
  commaPending_ = false;
  buffer_.append(static_cast<typename std::remove_reference_t<decltype(*buffer_.arr())>>(bracket));
  flushCharBuilder();
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::appendAscii(std::string_view s) {
  buffer_.ensureLength(static_cast<std::int32_t>(s.size()));
  std::memcpy(buffer_.arr() + buffer_.length(), s.data(), s.size());
  buffer_.setLength(buffer_.length() + static_cast<std::int32_t>(s.size()));
}

template <class Buffer, class Out>
void Renderer<Buffer, Out>::appendLong(std::int64_t v) {
  buffer_.ensureLength(20);
  char* o = reinterpret_cast<char*>(buffer_.arr() + buffer_.length());
  const auto r = std::to_chars(o, o + 20, v);
  buffer_.setLength(buffer_.length() + static_cast<std::int32_t>(r.ptr - o));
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
Any Renderer<Buffer, Out>::visitNull(std::int32_t) {
  flushBuffer();
  appendAscii("null");
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitTrue(std::int32_t) {
  flushBuffer();
  appendAscii("true");
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitFalse(std::int32_t) {
  flushBuffer();
  appendAscii("false");
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitString(std::string_view s, std::int32_t index) {
  return visitNonNullString(s, index);
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitNonNullString(std::string_view s, std::int32_t) {
  flushBuffer();
  escapeInto(buffer_, s, escapeUnicode_, !writingKey_);
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitInt32(std::int32_t i, std::int32_t) {
  flushBuffer();
  appendLong(i);
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitInt64(std::int64_t i, std::int32_t) {
  flushBuffer();
  const bool quote = (i < -k2p53 || i > k2p53) && !writingKey_;
  if (quote) buffer_.append('"');
  appendLong(i);
  if (quote) buffer_.append('"');
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitUInt64(std::uint64_t v, std::int32_t index) {
  if (v < (std::uint64_t{1} << 31)) return visitInt32(static_cast<std::int32_t>(v), index);
  return JsVisitor::visitUInt64(v, index);
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitFloat64(double d, std::int32_t index) {
  if (std::isnan(d)) return visitNonNullString("NaN", index);
  if (std::isinf(d)) return visitNonNullString(d > 0 ? "Infinity" : "-Infinity", index);
  if (d == std::trunc(d) && d >= -2147483648.0 && d < 2147483648.0) {
    return visitInt32(static_cast<std::int32_t>(d), index);
  }
  flushBuffer();
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    appendLong(static_cast<std::int64_t>(d));
  } else {
    buffer_.ensureLength(kDoubleRoom);
    using Unit = std::remove_reference_t<decltype(*buffer_.arr())>;
    DoubleToDecimal<Unit> f(buffer_.arr() + buffer_.length());
    buffer_.setLength(buffer_.length() + f.toString(d));
  }
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitFloat32(float f, std::int32_t index) {
  if (std::isnan(f)) return visitNonNullString("NaN", index);
  if (std::isinf(f)) return visitNonNullString(f > 0 ? "Infinity" : "-Infinity", index);
  if (f == std::trunc(f) && f >= -2147483648.0f && f < 2147483648.0f) {
    return visitInt32(static_cast<std::int32_t>(f), index);
  }
  flushBuffer();
  buffer_.ensureLength(kFloatRoom);
  using Unit = std::remove_reference_t<decltype(*buffer_.arr())>;
  FloatToDecimal<Unit> fmt(buffer_.arr() + buffer_.length());
  buffer_.setLength(buffer_.length() + fmt.toString(f));
  flushCharBuilder();
  return result();
}

template <class Buffer, class Out>
Any Renderer<Buffer, Out>::visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                                                   std::int32_t) {
  flushBuffer();
  appendAscii(s);
  flushCharBuilder();
  return result();
}

template class Renderer<quarlo::core::CharBuilder, std::string>;
template class Renderer<quarlo::core::ByteBuilder, strevo::OutputStream>;

std::string StringRenderer::toString() const {
  return "StringRenderer(" + std::to_string(indent()) + "," + (escapeUnicode() ? "true" : "false") +
         ")";
}

}  // namespace quarjson
