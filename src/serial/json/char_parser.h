// quarjson::CharParser: reads one JSON text held whole in memory (UTF-8) and
// drives any visitor with its events, returning the visitor's result for the
// top-level value. Every event carries the index of its token in 16-bit code
// units. Containers are handled by one loop over an explicit stack, never by
// recursion, so nesting depth is limited only by memory. Strings without
// escapes reach the visitor as views of the input; numbers as their text with
// the positions of "." and of the exponent letter.
//
// The parser is a template over the top-level visitor's type so that a final
// sink's events are called directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/core/plain_text.h"
#include "serial/core/visitor.h"
#include "serial/json/parse_error.h"

namespace quarjson {

using Any = quarlo::core::Any;
using AnyVisitor = quarlo::core::AnyVisitor;

class CharParser {
 public:
  /// A parser for one parse of `text`, which must outlive it.
  explicit CharParser(std::string_view text) : s_(text), n_(text.size()) {}

  /// Parses the whole text into the visitor. Throws ParseException,
  /// IncompleteParseException, or AbortException for a refusal of the
  /// visitor (at the token's index; 0 for the top-level value's events);
  /// other failures of the visitor pass unchanged.
  template <class V>
  Any parse(V& visitor);

 private:
  enum State : std::uint8_t { kValue, kKey, kColon, kArrCont, kObjCont, kArrStart, kObjStart };
  struct NumberText {
    std::size_t length;
    std::int32_t decIndex;
    std::int32_t expIndex;
    /// The digits read as one integer and the power of ten that scales
    /// it, valid when `digitsFit` (at most 19 digits, exponent below 10^4).
    std::uint64_t digits;
    std::int32_t exp10;
    bool digitsFit;
    bool negative;
  };
  class VisitorSink;
  class ValueSink;
  template <class Sink>
  friend class Loop;

  template <class V>
  Any topLevel(V& visitor, std::size_t& next);
  /// The parse into the value builder, without events or contexts.
  Any parseValue();
  /// The nested loop over containers, from the opening bracket at i.
  template <class Sink>
  void loop(Sink& sink, std::size_t i, State state, std::size_t& next);
  /// Scans the number at i; `top` allows the text to end right after it.
  NumberText scanNumber(std::size_t i, bool top);
  /// The number the value builder makes of the scanned text.
  static double numberOf(const char* chars, const NumberText& n);
  template <class Sink>
  Any number(Sink& sink, std::size_t i, bool top, std::size_t& next) {
    const NumberText n = scanNumber(i, top);
    next = i + n.length;
    return sink.visitFloat64CharParts(s_.data() + i, 0, static_cast<std::int32_t>(n.length),
                                      n.decIndex, n.expIndex, index(i));
  }
  /// Checks the literal at i and returns its first letter (t, f or n).
  char scanLiteral(std::size_t i, std::size_t& next);
  template <class Sink>
  Any literal(Sink& sink, std::size_t i, std::size_t& next) {
    const char c = scanLiteral(i, next);
    const std::int32_t idx = index(i);
    if (c == 't') return sink.visitTrue(idx);
    if (c == 'f') return sink.visitFalse(idx);
    return sink.visitNull(idx);
  }
  /// Scans the string whose opening quote is at i; returns its contents
  /// (valid until the next string) and sets next after the closing quote.
  [[gnu::always_inline]] std::string_view string(std::size_t i, std::size_t& next) {
    // Most keys and many values end within the first eight units and need
    // no escape: one word scan settles them here.
    if (i + 9 <= n_) {
      const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
      const std::size_t j = quarlo::core::plainJsonRunEnd(p, i + 1, i + 9, true);
      if (j < i + 9 && p[j] == '"') {
        next = j + 1;
        return std::string_view(s_.data() + i + 1, j - i - 1);
      }
    }
    return longerString(i, next);
  }
  std::string_view longerString(std::size_t i, std::size_t& next);
  std::string_view escapedString(std::size_t i, std::size_t j, std::size_t& next);
  /// Skips one non-ASCII character at j, keeping the UTF-16 count.
  std::size_t skipNonAscii(std::size_t j);
  /// Only whitespace may follow the top-level value, from i on.
  void checkTrailing(std::size_t i) const {
    for (; i < n_; ++i) {
      const char c = s_[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') fail("expected whitespace or eof", i);
    }
  }
  /// Whether the visitor is the value builder, which has a direct path.
  static bool isValueBuilder(const AnyVisitor& v) noexcept;
  Any nestedVisitor(quarlo::core::ArrVisitorPtr<Any, Any> ctx, std::size_t i, std::size_t& next);
  Any nestedVisitor(quarlo::core::ObjVisitorPtr<Any, Any> ctx, std::size_t i, std::size_t& next);

  /// The index, in 16-bit units, of byte position p (-1 past 2^31).
  std::int32_t index(std::size_t p) const noexcept {
    const std::size_t u = p - adjust_;
    return u < 2147483648u ? static_cast<std::int32_t>(u) : -1;
  }
  unsigned char at(std::size_t p) const {
    if (p >= n_) exhausted();
    return static_cast<unsigned char>(s_[p]);
  }
  [[noreturn]] static void exhausted();
  [[noreturn]] void fail(const std::string& expectation, std::size_t p) const;
  [[noreturn]] void failState(State state, std::size_t p) const;

  std::string_view s_;
  std::size_t n_;
  std::size_t adjust_ = 0;  // bytes minus UTF-16 units before the scan position
  std::string builder_;     // the contents of strings with escapes
};

// ---- the grammar ----------------------------------------------------------

template <class V>
Any CharParser::parse(V& visitor) {
  if (isValueBuilder(visitor)) return parseValue();
  std::size_t i = 0;
  Any result;
  try {
    result = topLevel(visitor, i);
  } catch (const quarlo::core::Abort& a) {
    throw quarlo::core::AbortException(a.msg(), 0, -1, -1, std::current_exception());
  }
  checkTrailing(i);
  return result;
}

template <class V>
Any CharParser::topLevel(V& visitor, std::size_t& next) {
  std::size_t i = 0;
  while (true) {
    const unsigned char c = at(i);
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++i;
  }
  switch (at(i)) {
    case '[':
      return nestedVisitor(visitor.visitArray(-1, index(i)), i + 1, next);
    case '{':
      return nestedVisitor(visitor.visitObject(-1, true, index(i)), i + 1, next);
    case '"': {
      const std::int32_t idx = index(i);
      const std::string_view text = string(i, next);
      return visitor.visitString(text, idx);
    }
    case 't':
    case 'f':
    case 'n':
      return literal(visitor, i, next);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return number(visitor, i, true, next);
    default:
      fail("expected json value", i);
  }
}

}  // namespace quarjson
