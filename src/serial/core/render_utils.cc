// String escaping in runs: a plain section is copied in one piece; the
// escapes are written into room reserved once per piece of the text.
#include "serial/core/render_utils.h"

#include <array>

#include "base/error.h"
#include "base/text.h"
#include "serial/core/plain_text.h"

namespace quarlo::core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes the strict byte path copies unchanged: no control character, no
// quote, no backslash, and never 0xED (it may start an encoded surrogate).
struct PlainTable {
  std::array<bool, 256> keep{};
  constexpr PlainTable() {
    for (int c = 0; c < 256; ++c) keep[c] = c >= 32 && c != '"' && c != '\\' && c != 0xED;
  }
};
constexpr PlainTable kPlainStrict;

// The letter of the two-place escape of a byte below 32, a quote or a
// backslash; 0 where the byte takes a \u escape.
struct EscapeLetters {
  std::array<char, 128> letter{};
  constexpr EscapeLetters() {
    letter['"'] = '"';
    letter['\\'] = '\\';
    letter['\b'] = 'b';
    letter['\t'] = 't';
    letter['\n'] = 'n';
    letter['\f'] = 'f';
    letter['\r'] = 'r';
  }
};
constexpr EscapeLetters kLetters;

// How many input bytes the buffered paths escape per reservation.
constexpr std::size_t kChunk = 4096;

template <class Unit>
Unit* unicodeEscape(Unit* o, unsigned u) {
  o[0] = '\\';
  o[1] = 'u';
  o[2] = static_cast<Unit>(kHex[(u >> 12) & 0xF]);
  o[3] = static_cast<Unit>(kHex[(u >> 8) & 0xF]);
  o[4] = static_cast<Unit>(kHex[(u >> 4) & 0xF]);
  o[5] = static_cast<Unit>(kHex[u & 0xF]);
  return o + 6;
}

// Escapes one byte below 32, a quote or a backslash.
template <class Unit>
Unit* escapeSpecial(Unit* o, unsigned char c) {
  const char letter = kLetters.letter[c];
  if (letter == 0) return unicodeEscape(o, c);
  o[0] = '\\';
  o[1] = static_cast<Unit>(letter);
  return o + 2;
}

template <class B>
void appendRaw(B& dest, const unsigned char* p, std::size_t n) {
  dest.ensureRoom(n);
  std::memcpy(dest.arr() + dest.length(), p, n);
  dest.setLength(dest.length() + static_cast<std::int32_t>(n));
}

template <class B>
void appendSpecial(B& dest, unsigned char c) {
  dest.ensureLength(6);
  dest.setLength(
      static_cast<std::int32_t>(escapeSpecial(dest.arr() + dest.length(), c) - dest.arr()));
}

// Writes every UTF-16 unit of the code point at s[i] as a \u escape.
template <class Unit>
Unit* escapeNonAscii(Unit* o, std::string_view s, std::size_t& i) {
  const char32_t cp = vantle::base::nextCodePoint(s, i);
  if (cp >= 0x10000) {
    const char32_t v = cp - 0x10000;
    o = unicodeEscape(o, 0xD800 + (v >> 10));
    return unicodeEscape(o, 0xDC00 + (v & 0x3FF));
  }
  return unicodeEscape(o, cp);
}

// The whole text in pieces of kChunk input bytes, one reservation each.
template <class B>
void escapeLoose(B& dest, std::string_view s, std::size_t i, bool escapeUnicode) {
  const std::size_t n = s.size();
  while (i < n) {
    const std::size_t stop = n - i > kChunk ? i + kChunk : n;
    dest.ensureLength(static_cast<std::int32_t>(RenderUtils::escapeRoom(stop - i)));
    auto* o = RenderUtils::escapeRange(dest.arr() + dest.length(), s, i, stop, escapeUnicode);
    dest.setLength(static_cast<std::int32_t>(o - dest.arr()));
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
      appendSpecial(dest, p[i++]);
    }
  }
}

}  // namespace

template <class Unit>
Unit* RenderUtils::escapeRange(Unit* out, std::string_view s, std::size_t& pos, std::size_t stop,
                               bool escapeUnicode) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const bool* stops = detail::kStops.stop[escapeUnicode ? 1 : 0];
  std::size_t i = pos;
  while (i < stop) {
    const unsigned char c = p[i];
    if (!stops[c]) {
      // Copied while scanned: the room covers the scan's spill.
      const std::size_t j = copyPlainJsonRun(out, p, i, stop, escapeUnicode);
      out += j - i;
      i = j;
    } else if (c >= 0x80) {
      out = escapeNonAscii(out, s, i);
    } else {
      out = escapeSpecial(out, c);
      ++i;
    }
  }
  pos = i;
  return out;
}

template char* RenderUtils::escapeRange(char*, std::string_view, std::size_t&, std::size_t,
                                        bool) noexcept;
template std::uint8_t* RenderUtils::escapeRange(std::uint8_t*, std::string_view, std::size_t&,
                                                std::size_t, bool) noexcept;

void RenderUtils::appendEscaped(CharBuilder& dest, std::string_view s, std::size_t from,
                                bool escapeUnicode) {
  escapeLoose(dest, s, from, escapeUnicode);
}

void RenderUtils::appendEscaped(ByteBuilder& dest, std::string_view s, std::size_t from,
                                bool escapeUnicode) {
  escapeLoose(dest, s, from, escapeUnicode);
}

CharBuilder& RenderUtils::escapeChar(CharBuilder*, CharBuilder& dest, std::string_view s,
                                     bool escapeUnicode, bool quoted) {
  if (quoted) dest.append('"');
  escapeLoose(dest, s, 0, escapeUnicode);
  if (quoted) dest.append('"');
  return dest;
}

ByteBuilder& RenderUtils::escapeByte(CharBuilder*, ByteBuilder& dest, std::string_view s,
                                     bool escapeUnicode, bool quoted) {
  if (quoted) dest.append('"');
  if (escapeUnicode) {
    escapeLoose(dest, s, 0, true);
  } else {
    escapeStrict(dest, s, quoted);
  }
  if (quoted) dest.append('"');
  return dest;
}

}  // namespace quarlo::core
