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

#include "fsproc/stream.h"
#include "serial/core/char_builder.h"
#include "serial/json/js_visitor.h"

namespace quarjson {

template <class Buffer, class Out>
class Renderer : public JsVisitor {
 public:
  Renderer(Out& out, std::int32_t indent, bool escapeUnicode)
      : out_(&out), indent_(indent), escapeUnicode_(escapeUnicode) {}

  std::int32_t indent() const noexcept { return indent_; }
  bool escapeUnicode() const noexcept { return escapeUnicode_; }

  ArrPtr visitArray(std::int32_t length, std::int32_t index) override;
  ObjPtr visitJsonableObject(std::int32_t length, std::int32_t index) override;
  Any visitNull(std::int32_t index) override;
  Any visitTrue(std::int32_t index) override;
  Any visitFalse(std::int32_t index) override;
  Any visitString(std::string_view s, std::int32_t index) override;
  /// Integers within +-2^53 as bare digits, others as a quoted string.
  Any visitInt64(std::int64_t i, std::int32_t index) override;
  Any visitInt32(std::int32_t i, std::int32_t index) override;
  Any visitUInt64(std::uint64_t v, std::int32_t index) override;
  /// Non-finite values as the strings "NaN", "Infinity", "-Infinity"; whole
  /// values as integers; others as their shortest decimal text.
  Any visitFloat64(double d, std::int32_t index) override;
  Any visitFloat32(float f, std::int32_t index) override;
  /// The number text, copied unchanged.
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t index) override;

  /// Writes the pending comma, indentation and key quote.
  void flushBuffer();
  /// A line feed and indent x depth spaces; nothing when compact.
  void renderIndent();
  /// Makes room for `places` more units in the buffer before writing; the
  /// text is unchanged.
  void reserve(std::int32_t places) { buffer_.ensureLength(places); }
  /// Drains the buffer: completely at depth 0, above 1000 places inside containers.
  void flushCharBuilder() { buffer_.writeOutToIfLongerThan(*out_, depth_ == 0 ? 0 : 1000); }
  /// Writes a string value (or key contents, while a key is being written).
  Any visitNonNullString(std::string_view s, std::int32_t index);

  // The steps of the container contexts, for walks that drive the renderer
  // without opening contexts (value trees): the same text as the events.
  /// Opens "[" or "{".
  void openContainer(char bracket);
  /// An array element was written.
  void arrayValueDone();
  /// An object key follows.
  void keyStart();
  /// The object key was written.
  void keyDone();
  /// An object entry's value was written.
  void objectValueDone();
  /// Closes "]" or "}".
  void closeContainer(char bracket);

 private:
  class ArrCtx;
  class ObjCtx;
  friend class ArrCtx;
  friend class ObjCtx;

  Any result() { return out_; }
  void appendAscii(std::string_view s);
  void appendLong(std::int64_t v);

  Out* out_;
  std::int32_t indent_;
  bool escapeUnicode_;
  Buffer buffer_;
  std::int32_t depth_ = 0;
  bool writingKey_ = false;
  bool commaPending_ = false;
  bool indentPending_ = false;
  bool quotePending_ = false;
};

/// Writes JSON text into a std::string (the text writer).
using BaseCharRenderer = Renderer<quarlo::core::CharBuilder, std::string>;
/// Writes JSON as UTF-8 into a byte stream; a string with a lone surrogate
/// fails with "malformed" unless escapeUnicode is set.
using BaseByteRenderer = Renderer<quarlo::core::ByteBuilder, strevo::OutputStream>;

extern template class Renderer<quarlo::core::CharBuilder, std::string>;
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
