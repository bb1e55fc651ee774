// The JSON renderers: sinks of the visitor protocol that write JSON text,
// compact (indent -1) or indented by `indent` spaces per level. The text
// renderer appends to a std::string, the byte renderer writes UTF-8 to a
// byte stream; both buffer their output and drain it in pieces of a little
// over 1000 places inside containers, and completely once the outermost
// value is complete. They never flush or close their output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fsproc/stream.h"
#include "serial/core/char_builder.h"
#include "serial/core/int_text.h"
#include "serial/core/plain_text.h"
#include "serial/json/js_visitor.h"

namespace quarjson {

template <class Buffer, class Out>
class Renderer : public JsVisitor {
  using Unit = std::remove_reference_t<decltype(*std::declval<Buffer&>().arr())>;

 public:
  Renderer(Out& out, std::int32_t indent, bool escapeUnicode)
      : out_(&out),
        indent_(indent),
        escapeUnicode_(escapeUnicode),
        indentBit_(indent == -1 ? 0 : kIndent),
        buffer_(room_, kRoom) {}
  // The buffer starts on the renderer's own room.
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::int32_t indent() const noexcept { return indent_; }
  bool escapeUnicode() const noexcept { return escapeUnicode_; }

  ArrPtr visitArray(std::int32_t length, std::int32_t index) override;
  ObjPtr visitJsonableObject(std::int32_t length, std::int32_t index) override;
  Any visitNull(std::int32_t) override {
    writeLiteral("null");
    return result();
  }
  Any visitTrue(std::int32_t) override {
    writeLiteral("true");
    return result();
  }
  Any visitFalse(std::int32_t) override {
    writeLiteral("false");
    return result();
  }
  Any visitString(std::string_view s, std::int32_t) override {
    writeString(s);
    return result();
  }
  /// Integers within +-2^53 as bare digits, others as a quoted string.
  Any visitInt64(std::int64_t i, std::int32_t) override {
    writeInt64(i);
    return result();
  }
  Any visitInt32(std::int32_t i, std::int32_t) override {
    writeInt32(i);
    return result();
  }
  Any visitUInt64(std::uint64_t v, std::int32_t index) override;
  /// Non-finite values as the strings "NaN", "Infinity", "-Infinity"; whole
  /// values as integers; others as their shortest decimal text.
  Any visitFloat64(double d, std::int32_t) override {
    writeFloat64(d);
    return result();
  }
  Any visitFloat32(float f, std::int32_t index) override;
  /// The number text, copied unchanged.
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t index) override;

  /// Writes the pending comma, indentation and key quote.
  void flushBuffer() {
    if (pending_) buffer_.setLength(static_cast<std::int32_t>(beginValue(0) - buffer_.arr()));
  }
  /// A line feed and indent x depth spaces; nothing when compact.
  void renderIndent();
  /// Makes room for `places` more units in the buffer before writing; the
  /// text is unchanged.
  void reserve(std::int32_t places) { buffer_.ensureLength(places); }
  /// Drains the buffer: completely at depth 0, above 1000 places inside containers.
  void flushCharBuilder() { buffer_.writeOutToIfLongerThan(*out_, drainAbove_); }
  /// Writes a string value (or key contents, while a key is being written).
  Any visitNonNullString(std::string_view s, std::int32_t) {
    writeString(s);
    return result();
  }

  // The steps of the container contexts, for walks that drive the renderer
  // without opening contexts (value trees): the same text as the events.
  // The write operations are the visit operations without their result.
  void writeNull() { writeLiteral("null"); }
  void writeTrue() { writeLiteral("true"); }
  void writeFalse() { writeLiteral("false"); }
  /// visitFloat64.
  void writeFloat64(double d) {
    // Whole numbers of the 32-bit range (ids, counts) take the short way;
    // the comparisons are false for NaN and the infinities.
    if (d >= -2147483648.0 && d < 2147483648.0) {
      const auto i = static_cast<std::int32_t>(d);
      if (static_cast<double>(i) == d) return writeInt32(i);
    }
    writeOtherFloat64(d);
  }
  /// visitString: a plain string is copied while it is scanned; the first
  /// unit that needs an escape hands the rest to the escaping.
  void writeString(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // Short strings, the common case, call nothing before their end, so
    // they need no frame; the others take the word scan out of line.
    if (n >= 8) return writeLongerString(s);
    Unit* o = tryBeginValue(n + 2);
    if (o == nullptr) return writeLongerString(s);
    const bool quoted = !writingKey_;
    *o = '"';
    o += quoted;
    const std::size_t plain = quarlo::core::copyPlainJsonRun(o, p, 0, n, kBytes || escapeUnicode_);
    if (plain < n) return writeEscaped(s, o, plain, quoted);
    o += n;
    *o = '"';
    endValue(o + quoted);
  }
  /// keyStart, visitString of the key, keyDone.
  void writeKey(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    const std::uint8_t pending = pending_;
    pending_ = pending | kQuote;
    // As in writeString: short keys, with the separator, need no frame.
    Unit* o = n < 8 ? tryBeginValue(n + 3) : nullptr;
    if (o == nullptr) return writeLongerKey(s, pending);
    const std::size_t plain = quarlo::core::copyPlainJsonRun(o, p, 0, n, kBytes || escapeUnicode_);
    o += n;
    const auto length = static_cast<std::int32_t>(o - buffer_.arr());
    // The buffer drains after the key's text, as it does after a string.
    if (plain < n || length > drainAbove_) return writeLongerKey(s, pending);
    o[0] = '"';
    o[1] = ':';
    o[2] = ' ';
    buffer_.setLength(length + (indent_ == -1 ? 2 : 3));
  }

  /// Opens "[" or "{".
  void openContainer(char bracket) {
    Unit* o = beginValue(1);
    *o = static_cast<Unit>(bracket);
    buffer_.setLength(static_cast<std::int32_t>(o + 1 - buffer_.arr()));
    ++depth_;
    drainAbove_ = 1000;
    pending_ = indentBit_;
    // Containers opened one inside the other write their indentation before
    // any value ends: drained here too, the text pending stays within a line.
    flushCharBuilder();
  }
  /// An array element was written.
  void arrayValueDone() {
    flushBuffer();
    pending_ = kComma | indentBit_;
  }
  /// An object key follows.
  void keyStart() {
    pending_ |= kQuote;
    writingKey_ = true;
  }
  /// The object key was written.
  void keyDone() {
    buffer_.ensureLength(3);
    Unit* o = buffer_.arr() + buffer_.length();
    o[0] = '"';
    o[1] = ':';
    o[2] = ' ';
    buffer_.setLength(buffer_.length() + (indent_ == -1 ? 2 : 3));
    writingKey_ = false;
  }
  /// An object entry's value was written.
  void objectValueDone() { pending_ |= kComma | indentBit_; }
  /// Closes "]" or "}".
  void closeContainer(char bracket) {
    if (--depth_ == 0) drainAbove_ = 0;
    // An indented container with elements ends on a line of its own.
    if ((pending_ & (kComma | kIndent)) == (kComma | kIndent)) renderIndent();
    pending_ &= kQuote;
    buffer_.append(static_cast<Unit>(bracket));
    flushCharBuilder();
  }

 private:
  class ArrCtx;
  class ObjCtx;
  friend class ArrCtx;
  friend class ObjCtx;

  // The pending separators, written before the next value's first unit.
  static constexpr std::uint8_t kComma = 1;
  static constexpr std::uint8_t kIndent = 2;
  static constexpr std::uint8_t kQuote = 4;
  // Strings up to this length reserve their plain length before scanning.
  static constexpr std::size_t kDirectLimit = std::size_t{1} << 20;
  static constexpr bool kBytes = !std::is_same_v<Unit, char>;
  // Room for a drain's worth of text and a value past it, without allocating.
  static constexpr std::int32_t kRoom = 2048;

  Any result() { return out_; }

  /// Writes the pending separators into room for them and `room` more
  /// units; returns where the value's text starts.
  Unit* beginValue(std::size_t room) {
    const unsigned pending = pending_;  // read once: the stores below may alias it
    if (pending & kIndent) return beginIndented(room);
    pending_ = 0;
    buffer_.ensureLength(static_cast<std::int32_t>(room + 2));
    Unit* o = buffer_.arr() + buffer_.length();
    *o = ',';
    o += pending & kComma;
    *o = '"';
    return o + (pending >> 2);
  }
  Unit* beginIndented(std::size_t room);
  /// beginValue when no indentation is pending and the room is there
  /// already; else nullptr, with nothing written.
  Unit* tryBeginValue(std::size_t room) {
    const unsigned pending = pending_;
    const std::int32_t length = buffer_.length();
    if ((pending & kIndent) ||
        static_cast<std::int64_t>(length) + static_cast<std::int64_t>(room) + 2 >
            buffer_.capacity()) {
      return nullptr;
    }
    pending_ = 0;
    Unit* o = buffer_.arr() + length;
    *o = ',';
    o += pending & kComma;
    *o = '"';
    return o + (pending >> 2);
  }
  void writeLongerString(std::string_view s);
  /// The key the slower way, from the separators `pending` before it.
  void writeLongerKey(std::string_view s, std::uint8_t pending);
  /// Ends the value's text at `end` and drains the buffer when due.
  void endValue(Unit* end) {
    buffer_.setLength(static_cast<std::int32_t>(end - buffer_.arr()));
    flushCharBuilder();
  }

  template <std::size_t N>
  void writeLiteral(const char (&text)[N]) {
    Unit* o = tryBeginValue(N - 1);
    if (o == nullptr) return writeAscii(std::string_view(text, N - 1));
    for (std::size_t k = 0; k + 1 < N; ++k) o[k] = static_cast<Unit>(text[k]);
    endValue(o + N - 1);
  }
  /// A value's text, unescaped, after the pending separators.
  void writeAscii(std::string_view text);
  void writeInt32(std::int32_t i) {
    Unit* o = beginValue(11);
    // Single digits (counts, small codes) are common enough to skip the call.
    if (static_cast<std::uint32_t>(i) < 10) {
      *o = static_cast<Unit>('0' + i);
      return endValue(o + 1);
    }
    endValue(quarlo::core::writeSigned(o, i));
  }
  void writeInt64(std::int64_t i);
  void writeEscaped(std::string_view s, Unit* at, std::size_t plain, bool quoted);
  void writeOtherFloat64(double d);

  Out* out_;
  std::int32_t indent_;
  bool escapeUnicode_;
  std::uint8_t indentBit_;  // kIndent when indented, else 0
  std::uint8_t pending_ = 0;
  bool writingKey_ = false;
  Unit room_[kRoom];
  Buffer buffer_;
  std::int32_t depth_ = 0;
  std::int32_t drainAbove_ = 0;  // 0 at depth 0, else 1000
};

/// Writes JSON text into a std::string (the text writer).
using BaseCharRenderer = Renderer<quarlo::core::CharBuilder, std::string>;
/// Writes JSON as UTF-8 into a byte stream; a string with a lone surrogate
/// fails with "malformed" unless escapeUnicode is set.
using BaseByteRenderer = Renderer<quarlo::core::ByteBuilder, strevo::OutputStream>;

/// Writes JSON text into a byte stream as it goes, each lone surrogate as "?"
/// (the text encoded for output): memory stays bounded by the nesting depth,
/// whatever the size of the text.
using TextStreamRenderer = Renderer<quarlo::core::CharBuilder, strevo::OutputStream>;

extern template class Renderer<quarlo::core::CharBuilder, std::string>;
extern template class Renderer<quarlo::core::CharBuilder, strevo::OutputStream>;
extern template class Renderer<quarlo::core::ByteBuilder, strevo::OutputStream>;

/// A text renderer over its own string: deliver one value, then read `text`.
class StringRenderer final : public JsVisitor {
 public:
  explicit StringRenderer(std::int32_t indent = -1, bool escapeUnicode = false)
      : renderer_(text_, indent, escapeUnicode) {}
  StringRenderer(const StringRenderer&) = delete;
  StringRenderer& operator=(const StringRenderer&) = delete;

  std::int32_t indent() const noexcept { return renderer_.indent(); }
  bool escapeUnicode() const noexcept { return renderer_.escapeUnicode(); }
  /// The text written so far.
  const std::string& text() const noexcept { return text_; }
  std::string take() { return std::move(text_); }
  /// "StringRenderer(indent,escapeUnicode)".
  std::string toString() const;
  friend bool operator==(const StringRenderer& a, const StringRenderer& b) {
    return a.indent() == b.indent() && a.escapeUnicode() == b.escapeUnicode();
  }

  ArrPtr visitArray(std::int32_t l, std::int32_t i) override { return renderer_.visitArray(l, i); }
  ObjPtr visitJsonableObject(std::int32_t l, std::int32_t i) override {
    return renderer_.visitJsonableObject(l, i);
  }
  ObjPtr visitObject(std::int32_t l, bool j, std::int32_t i) override {
    return renderer_.visitObject(l, j, i);
  }
  Any visitNull(std::int32_t i) override { return renderer_.visitNull(i); }
  Any visitTrue(std::int32_t i) override { return renderer_.visitTrue(i); }
  Any visitFalse(std::int32_t i) override { return renderer_.visitFalse(i); }
  Any visitString(std::string_view s, std::int32_t i) override {
    return renderer_.visitString(s, i);
  }
  Any visitInt32(std::int32_t v, std::int32_t i) override { return renderer_.visitInt32(v, i); }
  Any visitInt64(std::int64_t v, std::int32_t i) override { return renderer_.visitInt64(v, i); }
  Any visitUInt64(std::uint64_t v, std::int32_t i) override { return renderer_.visitUInt64(v, i); }
  Any visitFloat32(float v, std::int32_t i) override { return renderer_.visitFloat32(v, i); }
  Any visitFloat64(double v, std::int32_t i) override { return renderer_.visitFloat64(v, i); }
  Any visitFloat64String(std::string_view s, std::int32_t i) override {
    return renderer_.visitFloat64String(s, i);
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t d, std::int32_t e,
                              std::int32_t i) override {
    return renderer_.visitFloat64StringParts(s, d, e, i);
  }
  Any visitChar(char16_t c, std::int32_t i) override { return renderer_.visitChar(c, i); }
  Any visitBinary(const std::uint8_t* b, std::int32_t o, std::int32_t l, std::int32_t i) override {
    return renderer_.visitBinary(b, o, l, i);
  }
  Any visitExt(std::int8_t t, const std::uint8_t* b, std::int32_t o, std::int32_t l,
               std::int32_t i) override {
    return renderer_.visitExt(t, b, o, l, i);
  }

 private:
  std::string text_;
  BaseCharRenderer renderer_;
};

}  // namespace quarjson
