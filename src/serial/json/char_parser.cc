// The nested loop, the string scans and the failure texts of the parser.
#include "serial/json/char_parser.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "serial/core/char_builder.h"
#include "serial/core/float_parse.h"
#include "serial/core/plain_text.h"
#include "serial/core/render_utils.h"
#include "serial/core/small_stack.h"
#include "serial/json/string_parser.h"
#include "serial/json/tree_assembler.h"
#include "serial/json/value.h"

namespace quarjson {

using quarlo::core::Abort;
using quarlo::core::AbortException;
using quarlo::core::ObjVisitor;

namespace {

// 0: a plain ASCII unit inside a string; 1: quote, backslash or control
// character; 2: the first byte of a non-ASCII character.
constexpr std::array<std::uint8_t, 256> kStringClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = c < 0x20 || c == '"' || c == '\\' ? 1 : c >= 0x80 ? 2 : 0;
  return t;
}();

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* expectation(int state) {
  static const char* const kTexts[] = {"json value",     "json string key", ":",
                                       ", or ]",         ", or }",          "json value or ]",
                                       "json value or }"};
  return kTexts[state];
}

}  // namespace

ParseException::ParseException(std::string clue, std::int32_t index)
    : ParsingFailedException("quarjson.ParseException",
                             clue + " at index " + std::to_string(index)),
      clue_(std::move(clue)),
      index_(index) {}

void CharParser::exhausted() { throw IncompleteParseException("exhausted input"); }

void CharParser::fail(const std::string& expectation, std::size_t p) const {
  // The offending 16-bit unit, quoted as a JSON string (non-ASCII kept).
  std::size_t q = p;
  const char32_t cp = vantle::base::nextCodePoint(s_, q);
  std::string unit;
  if (cp >= 0x10000) {
    vantle::base::appendUtf16Unit(unit, vantle::base::highSurrogate(cp));
  } else {
    unit = std::string(s_.substr(p, q - p));
  }
  quarlo::core::CharBuilder quoted;
  quarlo::core::RenderUtils::escapeChar(nullptr, quoted, unit, false, true);
  throw ParseException(expectation + " got " + quoted.makeString(), index(p));
}

void CharParser::failState(State state, std::size_t p) const {
  fail(std::string("expected ") + expectation(state), p);
}

std::size_t CharParser::skipNonAscii(std::size_t j) {
  std::size_t k = j;
  const char32_t cp = vantle::base::nextCodePoint(s_, k);
  adjust_ += (k - j) - (cp >= 0x10000 ? 2 : 1);
  return k;
}

std::string_view CharParser::longerString(std::size_t i, std::size_t& next) {
  const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
  std::size_t j = i + 1;
  while (true) {
    j = quarlo::core::plainJsonRunEnd(p, j, n_, true);
    if (j >= n_) exhausted();
    const unsigned char c = p[j];
    if (c == '"') {
      next = j + 1;
      return s_.substr(i + 1, j - i - 1);
    }
    if (c == '\\') return escapedString(i, j, next);
    if (c < 0x20) fail("control char (" + std::to_string(c) + ") in string", j);
    j = skipNonAscii(j);
  }
}

std::string_view CharParser::escapedString(std::size_t i, std::size_t j, std::size_t& next) {
  const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
  // The contents are never longer than their source text; room for the
  // plain start and a little more saves most regrowths of the first string.
  builder_.clear();
  builder_.reserve(j - i + 31);
  builder_.append(s_.substr(i + 1, j - i - 1));
  while (true) {
    const unsigned char c = at(j);
    if (c == '"') {
      next = j + 1;
      return builder_;
    }
    if (c < 0x20) fail("control char (" + std::to_string(c) + ") in string", j);
    if (c == '\\') {
      const unsigned char e = at(j + 1);
      char plain = 0;
      switch (e) {
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case '"':
          plain = '"';
          break;
        case '/':
          plain = '/';
          break;
        case '\\':
          plain = '\\';
          break;
        case 'u': {
          unsigned unit = 0;
          for (std::size_t k = j + 2; k < j + 6; ++k) {
            const int h = hexValue(at(k));
            // Four hexadecimal digits are required; anything else is refused
            // rather than decoded into some character.
            if (h < 0) fail("illegal escape sequence after \\", j);
            unit = unit << 4 | static_cast<unsigned>(h);
          }
          vantle::base::appendUtf16Unit(builder_, static_cast<char16_t>(unit));
          j += 6;
          continue;
        }
        default:
          fail("illegal escape sequence after \\", j);
      }
      builder_.push_back(plain);
      j += 2;
      continue;
    }
    // A plain run up to the next quote, backslash or control character.
    const std::size_t start = j;
    while (j < n_) {
      const std::uint8_t k = kStringClass[p[j]];
      if (k == 1) break;
      j = k == 0 ? j + 1 : skipNonAscii(j);
    }
    builder_.append(s_.substr(start, j - start));
  }
}

CharParser::NumberText CharParser::scanNumber(std::size_t i, bool top) {
  const char* s = s_.data();
  // At the end of the text a top-level number is complete; a nested one
  // (which still needs its closing bracket) has run out of input.
  auto atEnd = [&](std::size_t j) {
    if (j < n_) return false;
    if (!top) exhausted();
    return true;
  };
  auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  NumberText n{0, -1, -1, 0, 0, true, false};
  // The end of the digit run from j, each digit taken into n.digits (which
  // wraps past 19 digits; digitsFit says so).
  auto digits = [&](std::size_t j) {
    for (; j < n_; ++j) {
      const unsigned d = static_cast<unsigned char>(s[j]) - '0';
      if (d > 9) break;
      n.digits = n.digits * 10 + d;
    }
    return j;
  };
  std::size_t j = i;
  if (at(j) == '-') {
    n.negative = true;
    ++j;
  }
  std::size_t count = 1;
  if (at(j) == '0') {
    ++j;
  } else {
    const std::size_t first = j;
    j = digits(j);
    if (j == first) fail("expected digit", i);
    count = j - first;
  }
  if (!atEnd(j) && s[j] == '.') {
    n.decIndex = static_cast<std::int32_t>(j - i);
    ++j;
    if (!isDigit(at(j))) fail("expected digit", i);
    const std::size_t first = j;
    j = digits(j);
    count += j - first;
    n.exp10 = -static_cast<std::int32_t>(std::min<std::size_t>(j - first, 100000));
  }
  if (!atEnd(j) && (s[j] == 'e' || s[j] == 'E')) {
    n.expIndex = static_cast<std::int32_t>(j - i);
    ++j;
    const unsigned char sign = at(j);
    if (sign == '+' || sign == '-') ++j;
    if (!isDigit(at(j))) fail("expected digit", i);
    std::int32_t power = 0;
    for (; !atEnd(j) && isDigit(static_cast<unsigned char>(s[j])); ++j) {
      if (power < 10000) power = power * 10 + (s[j] - '0');
    }
    if (power >= 10000) count = 100;
    n.exp10 += sign == '-' ? -power : power;
  }
  n.digitsFit = count <= 19;
  n.length = j - i;
  return n;
}

char CharParser::scanLiteral(std::size_t i, std::size_t& next) {
  const char c = s_[i];
  const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
  const std::size_t k = c == 'f' ? 4 : 3;
  if (n_ == i + k) exhausted();
  for (std::size_t m = 1; m <= k; ++m) {
    if (at(i + m) != static_cast<unsigned char>(word[m])) fail(std::string("expected ") + word, i);
  }
  next = i + k + 1;
  return c;
}

template <class Sink>
void CharParser::loop(Sink& sink, std::size_t i, State state, std::size_t& next) {
  // The grammar's places are positions in this code rather than one
  // dispatch per token, so the branches follow the document's shape: a key
  // is followed by its colon, a value by a comma or the container's end.
  // `state` names the place for the failure texts.
  auto skipWhitespace = [&] {
    while (true) {
      const unsigned char c = at(i);
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
      ++i;
    }
  };
  while (true) {
    bool closing = false;  // the bracket at i ends the innermost container
    if (state == kKey || state == kObjStart) {
      const unsigned char c = skipWhitespace();
      if (c == '"') {
        const std::int32_t idx = index(i);
        sink.key(string(i, i), idx);
        if (skipWhitespace() != ':') failState(kColon, i);
        ++i;
        state = kValue;
      } else if (c == '}' && state == kObjStart) {
        closing = true;
      } else {
        failState(state, i);
      }
    }
    if (!closing) {
      const unsigned char c = skipWhitespace();
      const std::int32_t idx = index(i);
      switch (c) {
        case '"':
          sink.string(string(i, i), idx);
          break;
        case '[':
          sink.openArray(idx);
          ++i;
          state = kArrStart;
          continue;
        case '{':
          sink.openObject(idx);
          ++i;
          state = kObjStart;
          continue;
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
        case '9': {
          const NumberText n = scanNumber(i, false);
          sink.number(s_.data() + i, n, idx);
          i += n.length;
          break;
        }
        case 't':
        case 'f':
        case 'n':
          sink.literal(scanLiteral(i, i), idx);
          break;
        case ']':
          if (state != kArrStart) failState(state, i);
          closing = true;
          break;
        default:
          failState(state, i);
      }
    }
    // A value is complete (or a container ends empty): a comma follows, or
    // the end of the innermost container, which completes its parent's value.
    while (true) {
      if (!closing) {
        state = sink.isObj() ? kObjCont : kArrCont;
        const unsigned char c = skipWhitespace();
        if (c == ',') {
          ++i;
          state = state == kObjCont ? kKey : kValue;
          break;
        }
        if (c != static_cast<unsigned char>(state == kObjCont ? '}' : ']')) failState(state, i);
      }
      closing = false;
      if (sink.close(index(i))) {
        next = i + 1;
        return;
      }
      ++i;
    }
  }
}

// Drives visitor contexts. Each interaction for a token runs under a guard
// that turns a refusal into an AbortException at the token's index.
class CharParser::VisitorSink {
 public:
  using CtxPtr = std::unique_ptr<quarlo::core::ObjArrVisitor<Any, Any>>;
  explicit VisitorSink(CtxPtr top) : ctx_(std::move(top)) {}
  Any result;

  bool isObj() const { return ctx_->isObj(); }
  void openArray(std::int32_t idx) {
    guard(idx, [&] { push(ctx_->subVisitor().visitArray(-1, idx)); });
  }
  void openObject(std::int32_t idx) {
    guard(idx, [&] { push(ctx_->subVisitor().visitObject(-1, true, idx)); });
  }
  void key(std::string_view text, std::int32_t idx) {
    guard(idx, [&] {
      auto& obj = static_cast<ObjVisitor<Any, Any>&>(*ctx_);
      AnyVisitor& kv = obj.visitKey(idx);
      obj.visitKeyValue(kv.visitString(text, idx));
    });
  }
  void string(std::string_view text, std::int32_t idx) {
    guard(idx, [&] {
      AnyVisitor& sub = ctx_->subVisitor();
      ctx_->visitValue(sub.visitString(text, idx), idx);
    });
  }
  void number(const char* chars, NumberText n, std::int32_t idx) {
    guard(idx, [&] {
      AnyVisitor& sub = ctx_->subVisitor();
      ctx_->visitValue(sub.visitFloat64CharParts(chars, 0, static_cast<std::int32_t>(n.length),
                                                 n.decIndex, n.expIndex, idx),
                       idx);
    });
  }
  void literal(char c, std::int32_t idx) {
    guard(idx, [&] {
      AnyVisitor& sub = ctx_->subVisitor();
      ctx_->visitValue(c == 't'   ? sub.visitTrue(idx)
                       : c == 'f' ? sub.visitFalse(idx)
                                  : sub.visitNull(idx),
                       idx);
    });
  }
  /// Closes the current container; true when it was the top-level one.
  bool close(std::int32_t idx) {
    bool top = false;
    guard(idx, [&] {
      if (stack_.empty()) {
        result = ctx_->visitEnd(idx);
        top = true;
        return;
      }
      Any r = ctx_->visitEnd(idx);
      stack_.back()->visitValue(std::move(r), idx);
    });
    if (top) return true;
    ctx_ = std::move(stack_.back());
    stack_.pop();
    return false;
  }

 private:
  template <class F>
  static void guard(std::int32_t idx, F&& f) {
    try {
      f();
    } catch (const Abort& a) {
      throw AbortException(a.msg(), idx, -1, -1, std::current_exception());
    }
  }
  void push(CtxPtr opened) {
    stack_.push(std::move(ctx_));
    ctx_ = std::move(opened);
  }

  CtxPtr ctx_;
  quarlo::core::SmallStack<CtxPtr, 16> stack_;
};

// Builds a Value tree directly: the same tree the value builder makes from
// the same events, without the events.
// The number the value builder makes of the text: digits within 2^53
// scaled by a power of ten up to 10^22 are exact doubles, so one operation
// rounds correctly; integral texts read as integers (so -0 gives +0). Other
// texts take the builder's general conversion.
double CharParser::numberOf(const char* chars, const NumberText& n) {
  if (n.digitsFit && n.digits <= (std::uint64_t{1} << 53)) {
    if (n.decIndex == -1 && n.expIndex == -1) {
      const auto v = static_cast<std::int64_t>(n.digits);
      return static_cast<double>(n.negative ? -v : v);
    }
    double v;
    if (quarlo::core::exactScaledDecimal(n.digits, n.exp10, v)) return n.negative ? -v : v;
  }
  return Value::numberFromText(std::string_view(chars, n.length), n.decIndex, n.expIndex);
}

class CharParser::ValueSink {
 public:
  explicit ValueSink(std::size_t sourceSize) : tree_(sourceSize) {}
  bool isObj() const { return tree_.isObj(); }
  void openArray(std::int32_t) { tree_.openArray(); }
  void openObject(std::int32_t) { tree_.openObject(); }
  void key(std::string_view text, std::int32_t) { tree_.key(text); }
  void string(std::string_view text, std::int32_t) { tree_.string(text); }
  void number(const char* chars, NumberText n, std::int32_t) { tree_.number(numberOf(chars, n)); }
  void literal(char c, std::int32_t) {
    tree_.literal(c == 't' ? Value::Kind::True : c == 'f' ? Value::Kind::False : Value::Kind::Null);
  }
  bool close(std::int32_t) { return tree_.close(); }
  Value take() { return tree_.take(); }

 private:
  TreeAssembler tree_;
};

bool CharParser::isValueBuilder(const AnyVisitor& v) noexcept { return &v == &Value::builder(); }

Any CharParser::nestedVisitor(quarlo::core::ArrVisitorPtr<Any, Any> ctx, std::size_t i,
                              std::size_t& next) {
  VisitorSink sink(std::move(ctx));
  loop(sink, i, kArrStart, next);
  return std::move(sink.result);
}

Any CharParser::nestedVisitor(quarlo::core::ObjVisitorPtr<Any, Any> ctx, std::size_t i,
                              std::size_t& next) {
  VisitorSink sink(std::move(ctx));
  loop(sink, i, kObjStart, next);
  return std::move(sink.result);
}

Any CharParser::parseValue() {
  std::size_t i = 0;
  while (true) {
    const unsigned char c = at(i);
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++i;
  }
  const unsigned char c = at(i);
  std::size_t next = 0;
  Any result;
  if (c == '[' || c == '{') {
    ValueSink sink(n_);
    if (c == '[') {
      sink.openArray(index(i));
    } else {
      sink.openObject(index(i));
    }
    loop(sink, i + 1, c == '[' ? kArrStart : kObjStart, next);
    result = sink.take();
  } else {
    result = topLevel(Value::builder(), next);
  }
  checkTrailing(next);
  return result;
}

const StringParser& StringParser::instance() {
  static const StringParser parser;
  return parser;
}

}  // namespace quarjson
