// The nested loop, the string scans and the failure texts of the parser.
#include "serial/json/char_parser.h"

#include <array>

#include "base/text.h"
#include "serial/core/char_builder.h"
#include "serial/core/render_utils.h"
#include "serial/json/string_parser.h"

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
  static const char* const kTexts[] = {"json value", "json string key", ":", ", or ]",
                                       ", or }",     "json value or ]", "json value or }"};
  return kTexts[state];
}

}  // namespace

ParseException::ParseException(std::string clue, std::int32_t index)
    : ParsingFailedException("quarjson.ParseException", clue + " at index " + std::to_string(index)),
      clue_(std::move(clue)),
      index_(index) {}

void CharParser::exhausted() { throw IncompleteParseException("exhausted input"); }

void CharParser::fail(const std::string& expectation, std::size_t p) const {
  // The offending 16-bit unit, quoted as a JSON string (non-ASCII kept).
  std::size_t q = p;
  const char32_t cp = vantle::base::nextCodePoint(s_, q);
  std::string unit;
  if (cp >= 0x10000) {
    vantle::base::appendUtf16Unit(unit, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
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

std::string_view CharParser::string(std::size_t i, std::size_t& next) {
  const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
  std::size_t j = i + 1;
  while (true) {
    while (j < n_ && kStringClass[p[j]] == 0) ++j;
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
  builder_.assign(s_.substr(i + 1, j - i - 1));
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
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case '"': plain = '"'; break;
        case '/': plain = '/'; break;
        case '\\': plain = '\\'; break;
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

Any CharParser::nested(CtxPtr ctx, std::size_t i, State state, std::size_t& next) {
  std::vector<CtxPtr> stack;
  auto continues = [&ctx] { return ctx->isObj() ? kObjCont : kArrCont; };
  while (true) {
    const unsigned char c = at(i);
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++i;
        continue;
      case '"': {
        const std::int32_t idx = index(i);
        if (state == kKey || state == kObjStart) {
          const std::string_view text = string(i, i);
          try {
            auto& obj = static_cast<ObjVisitor<Any, Any>&>(*ctx);
            AnyVisitor& kv = obj.visitKey(idx);
            obj.visitKeyValue(kv.visitString(text, idx));
          } catch (const Abort& a) {
            throw AbortException(a.msg(), idx, -1, -1, std::current_exception());
          }
          state = kColon;
        } else if (state == kValue || state == kArrStart) {
          const std::string_view text = string(i, i);
          try {
            AnyVisitor& sub = ctx->subVisitor();
            ctx->visitValue(sub.visitString(text, idx), idx);
          } catch (const Abort& a) {
            throw AbortException(a.msg(), idx, -1, -1, std::current_exception());
          }
          state = continues();
        } else {
          failState(state, i);
        }
        continue;
      }
      case ':':
        if (state != kColon) failState(state, i);
        state = kValue;
        ++i;
        continue;
      case '[':
      case '{': {
        if (state != kValue && state != kArrStart) failState(state, i);
        const std::int32_t idx = index(i);
        CtxPtr opened;
        try {
          AnyVisitor& sub = ctx->subVisitor();
          if (c == '[') {
            opened = sub.visitArray(-1, idx);
          } else {
            opened = sub.visitObject(-1, true, idx);
          }
        } catch (const Abort& a) {
          throw AbortException(a.msg(), idx, -1, -1, std::current_exception());
        }
        stack.push_back(std::move(ctx));
        ctx = std::move(opened);
        state = c == '[' ? kArrStart : kObjStart;
        ++i;
        continue;
      }
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
      case 't':
      case 'f':
      case 'n': {
        if (state != kValue && state != kArrStart) failState(state, i);
        const std::int32_t idx = index(i);
        try {
          AnyVisitor& sub = ctx->subVisitor();
          Any v = c >= 'a' ? literal(sub, i, i) : number(sub, i, false, i);
          ctx->visitValue(std::move(v), idx);
        } catch (const Abort& a) {
          throw AbortException(a.msg(), idx, -1, -1, std::current_exception());
        }
        state = continues();
        continue;
      }
      case ',':
        if (state == kArrCont) {
          state = kValue;
        } else if (state == kObjCont) {
          state = kKey;
        } else {
          failState(state, i);
        }
        ++i;
        continue;
      case ']':
      case '}': {
        const bool arr = c == ']';
        if (arr ? (state != kArrCont && state != kArrStart) : (state != kObjCont && state != kObjStart)) {
          failState(state, i);
        }
        const std::int32_t idx = index(i);
        try {
          if (stack.empty()) {
            next = i + 1;
            return ctx->visitEnd(idx);
          }
          Any r = ctx->visitEnd(idx);
          stack.back()->visitValue(std::move(r), idx);
        } catch (const Abort& a) {
          throw AbortException(a.msg(), idx, -1, -1, std::current_exception());
        }
        ctx = std::move(stack.back());
        stack.pop_back();
        state = continues();
        ++i;
        continue;
      }
      default:
        failState(state, i);
    }
  }
}

const StringParser& StringParser::instance() {
  static const StringParser parser;
  return parser;
}

}  // namespace quarjson
