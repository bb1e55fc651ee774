// String escaping in runs: a plain section is copied in one piece, an escape
// reserves its 2 or 6 places once.
#include "serial/core/render_utils.h"

#include <array>

#include "base/error.h"
#include "base/text.h"
#include "serial/core/plain_text.h"

namespace quarlo::core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes copied unchanged inside a plain section: no control character, no
// quote, no backslash; non-ASCII bytes only when `ascii` is false, and never
// 0xED on the strict byte path (it may start an encoded surrogate).
struct PlainTable {
  std::array<bool, 256> keep{};
  constexpr PlainTable(bool asciiOnly, bool stopAtEd) {
    for (int c = 0; c < 256; ++c) {
      keep[c] =
          c >= 32 && c != '"' && c != '\\' && (!asciiOnly || c < 0x80) && !(stopAtEd && c == 0xED);
    }
  }
};
constexpr PlainTable kPlainAll(false, false);
constexpr PlainTable kPlainAscii(true, false);
constexpr PlainTable kPlainStrict(false, true);

template <class B>
void unicodeEscape(B& dest, unsigned u) {
  dest.ensureLength(6);
  auto* o = dest.arr() + dest.length();
  o[0] = '\\';
  o[1] = 'u';
  o[2] = kHex[(u >> 12) & 0xF];
  o[3] = kHex[(u >> 8) & 0xF];
  o[4] = kHex[(u >> 4) & 0xF];
  o[5] = kHex[u & 0xF];
  dest.setLength(dest.length() + 6);
}

template <class B>
void singleEscape(B& dest, char letter) {
  dest.ensureLength(2);
  auto* o = dest.arr() + dest.length();
  o[0] = '\\';
  o[1] = static_cast<std::remove_reference_t<decltype(*o)>>(letter);
  dest.setLength(dest.length() + 2);
}

// Escapes one byte below 32, a quote or a backslash.
template <class B>
void escapeSpecial(B& dest, unsigned char c) {
  switch (c) {
    case '"':
      return singleEscape(dest, '"');
    case '\\':
      return singleEscape(dest, '\\');
    case '\b':
      return singleEscape(dest, 'b');
    case '\t':
      return singleEscape(dest, 't');
    case '\n':
      return singleEscape(dest, 'n');
    case '\f':
      return singleEscape(dest, 'f');
    case '\r':
      return singleEscape(dest, 'r');
    default:
      return unicodeEscape(dest, c);
  }
}

template <class B>
void appendRaw(B& dest, const unsigned char* p, std::size_t n) {
  dest.ensureLength(static_cast<std::int32_t>(n));
  std::memcpy(dest.arr() + dest.length(), p, n);
  dest.setLength(dest.length() + static_cast<std::int32_t>(n));
}

// Writes every UTF-16 unit of the code point at s[i] as a \u escape.
template <class B>
std::size_t escapeNonAscii(B& dest, std::string_view s, std::size_t i) {
  const char32_t cp = vantle::base::nextCodePoint(s, i);
  if (cp >= 0x10000) {
    const char32_t v = cp - 0x10000;
    unicodeEscape(dest, 0xD800 + (v >> 10));
    unicodeEscape(dest, 0xDC00 + (v & 0x3FF));
  } else {
    unicodeEscape(dest, cp);
  }
  return i;
}

template <class B>
void escapeLoose(B& dest, std::string_view s, bool escapeUnicode) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const PlainTable& plain = escapeUnicode ? kPlainAscii : kPlainAll;
  std::size_t i = 0;
  while (i < n) {
    if (plain.keep[p[i]]) {
      const std::size_t j = plainJsonRunEnd(p, i + 1, n, escapeUnicode);
      appendRaw(dest, p + i, j - i);
      i = j;
    } else if (p[i] >= 0x80) {
      i = escapeNonAscii(dest, s, i);
    } else {
      escapeSpecial(dest, p[i++]);
    }
  }
}

// Whether p[i..i+2] is the 3-byte form of a surrogate whose second byte lies
// in [lo, hi].
bool isSurrogateAt(const unsigned char* p, std::size_t n, std::size_t i, unsigned char lo,
                   unsigned char hi) {
  return i + 2 < n && p[i] == 0xED && p[i + 1] >= lo && p[i + 1] <= hi && (p[i + 2] & 0xC0) == 0x80;
}

// The byte path without \u escapes of non-ASCII text: UTF-8 is copied, and an
// encoded surrogate pair becomes its 4-byte form; a lone surrogate fails.
void escapeStrict(ByteBuilder& dest, std::string_view s, bool quoted) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::int32_t mark = -1;  // the length before the first byte of 127 or more
  std::size_t i = 0;
  while (i < n) {
    if (mark < 0 && p[i] >= 0x7F) mark = dest.length();
    if (kPlainStrict.keep[p[i]]) {
      std::size_t j = i + 1;
      while (j < n && kPlainStrict.keep[p[j]]) ++j;
      if (mark < 0) {
        for (std::size_t k = i; k < j; ++k) {
          if (p[k] >= 0x7F) {
            mark = dest.length() + static_cast<std::int32_t>(k - i);
            break;
          }
        }
      }
      appendRaw(dest, p + i, j - i);
      i = j;
    } else if (p[i] == 0xED) {
      if (isSurrogateAt(p, n, i, 0xA0, 0xBF)) {
        const bool high = p[i + 1] <= 0xAF;
        if (high && isSurrogateAt(p, n, i + 3, 0xB0, 0xBF)) {
          const unsigned hi = 0xD000 | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
          const unsigned lo = 0xD000 | ((p[i + 4] & 0x3F) << 6) | (p[i + 5] & 0x3F);
          const unsigned cp = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
          const unsigned char four[4] = {static_cast<unsigned char>(0xF0 | (cp >> 18)),
                                         static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)),
                                         static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)),
                                         static_cast<unsigned char>(0x80 | (cp & 0x3F))};
          appendRaw(dest, four, 4);
          i += 6;
          continue;
        }
        dest.setLength(mark);
        const bool last = high && i + 3 == n;
        throw vantle::base::Exception(last && !quoted ? "overflow" : "malformed");
      }
      appendRaw(dest, p + i, 1);
      ++i;
    } else {
      escapeSpecial(dest, p[i++]);
    }
  }
}

}  // namespace

CharBuilder& RenderUtils::escapeChar(CharBuilder*, CharBuilder& dest, std::string_view s,
                                     bool escapeUnicode, bool quoted) {
  if (quoted) dest.append('"');
  escapeLoose(dest, s, escapeUnicode);
  if (quoted) dest.append('"');
  return dest;
}

ByteBuilder& RenderUtils::escapeByte(CharBuilder*, ByteBuilder& dest, std::string_view s,
                                     bool escapeUnicode, bool quoted) {
  if (quoted) dest.append('"');
  if (escapeUnicode) {
    escapeLoose(dest, s, true);
  } else {
    escapeStrict(dest, s, quoted);
  }
  if (quoted) dest.append('"');
  return dest;
}

}  // namespace quarlo::core
