/*
 * Recognises three kinds of daemon lines by comparing their fixed beginning and end byte for byte;
 * only the text of a console message is scanned, and a result is handed back as a piece of the
 * line. Whatever does not fit exactly is refused, and the caller then decodes it the general way.
 * Refusing too much therefore costs only time, while accepting too much would change what the user
 * sees. The functions share no state; the text buffer belongs to the caller.
 */
#include "rpc/console_fast_path.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rpc/wire_streams.h"

namespace vantle::rpc {

namespace {

constexpr std::string_view kStdoutHead = R"({"$type":"Stdout","msg":{"$type":"Print","s":")";
// Must stay as long as kStdoutHead: decodeConsolePrint uses that one's size to find the text for
// both streams.
constexpr std::string_view kStderrHead = R"({"$type":"Stderr","msg":{"$type":"Print","s":")";
// Starts with the quote that closes the text. decodeBody consumes that quote, so only the two
// braces after it are compared later.
constexpr std::string_view kTail = R"("}})";
constexpr std::string_view kStdoutFlush = R"({"$type":"Stdout","msg":"Flush"})";
constexpr std::string_view kStderrFlush = R"({"$type":"Stderr","msg":"Flush"})";
constexpr std::string_view kResultHead = R"({"$type":"Response","data":[1,)";
constexpr std::string_view kResultTail = "]}";

// Gives -1 for anything that is not a hexadecimal digit; both cases of letters are accepted, so
// 'c' and 'C' give 12.
int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the JSON string body starting at `p` up to its closing quote into
// `w`, which has room for `end - p` bytes (decoding never lengthens a text);
// gives the position after the quote and moves `w` past the text, or gives
// nullptr for anything unusual. Escaped surrogates are left to the general
// decoding, which pairs them.
const char* decodeBody(const char* p, const char* end, char*& w) {
  // Each round copies a run of plain text and then deals with the one byte that stopped it: the
  // closing quote, an escape, or something to refuse.
  for (;;) {
    // Plain text up to the next quote, backslash or control character,
    // copied as it is scanned, its non-ASCII sequences checked on the way.
    for (;;) {
#if defined(__SSE2__)
      // Works on whole blocks of 16 bytes, so nothing is read beyond `end`; a shorter rest goes
      // through the loop below.
      while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
        const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
        const __m128i low = _mm_set1_epi8(0x1F);
        // SSE2 has no unsigned "less than" for bytes. The larger of the byte and 0x1F equals 0x1F
        // only for control characters: 0x0A gives 0x1F, a space stays 0x20.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, low), low);
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, slash), control)) |
                         _mm_movemask_epi8(v);
        // The output never runs ahead of the input, so 16 bytes fit.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        if (mask != 0) {
          // The lowest set bit belongs to the first special byte: for ab" it is bit 2, so two
          // bytes count as copied. The bytes stored beyond them are overwritten later or cut off
          // by the caller.
          const int plain = __builtin_ctz(static_cast<unsigned>(mask));
          p += plain;
          w += plain;
          break;
        }
        p += 16;
        w += 16;
      }
#endif
      if (p >= end) return nullptr;
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x80) {
        const std::size_t length = multiByteUtf8Length(p, static_cast<std::size_t>(end - p));
        // A length of 0 refuses the line; otherwise the whole sequence is copied and the fast
        // blocks get another try.
        if (length == 0) return nullptr;
        std::memcpy(w, p, length);
        p += length;
        w += length;
        continue;
      }
      if (c == '"' || c == '\\' || c < 0x20) break;
      *w++ = *p++;
    }
    const char c = *p;
    if (c == '"') return p + 1;
    // Refuses a control character, and a backslash with nothing after it, before p[1] is read.
    if (c != '\\' || end - p < 2) return nullptr;
    switch (p[1]) {
      case '"':
        *w++ = '"';
        break;
      case '\\':
        *w++ = '\\';
        break;
      case '/':
        *w++ = '/';
        break;
      case 'b':
        *w++ = '\b';
        break;
      case 'f':
        *w++ = '\f';
        break;
      case 'n':
        *w++ = '\n';
        break;
      case 'r':
        *w++ = '\r';
        break;
      case 't':
        *w++ = '\t';
        break;
      case 'u': {
        if (end - p < 6) return nullptr;
        unsigned unit = 0;
        for (int k = 2; k < 6; ++k) {
          const int h = hexValue(p[k]);
          if (h < 0) return nullptr;
          unit = unit << 4 | static_cast<unsigned>(h);
        }
        // Half of a surrogate pair has no UTF-8 form of its own.
        if (unit >= 0xD800 && unit <= 0xDFFF) return nullptr;
        if (unit < 0x80) {
          *w++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
          *w++ = static_cast<char>(0xC0 | (unit >> 6));
          *w++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
          *w++ = static_cast<char>(0xE0 | (unit >> 12));
          *w++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
          *w++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
        // Skips the shared step of two bytes below, which fits only the short escapes.
        p += 6;
        continue;
      }
      default:
        return nullptr;
    }
    p += 2;
  }
}

}  // namespace

ConsoleLine decodeConsolePrint(std::string_view line, std::string& text) {
  ConsoleLine which;
  if (line.size() < kStdoutHead.size() + kTail.size()) return ConsoleLine::None;
  if (line.compare(0, kStdoutHead.size(), kStdoutHead) == 0) {
    which = ConsoleLine::Stdout;
  } else if (line.compare(0, kStderrHead.size(), kStderrHead) == 0) {
    which = ConsoleLine::Stderr;
  } else {
    return ConsoleLine::None;
  }
  const char* begin = line.data() + kStdoutHead.size();
  const char* end = line.data() + line.size();
  // Makes room for the longest possible text before decodeBody writes through the raw pointer; the
  // second resize cuts it to what was written. For a\nb"}} that is 7 bytes first, then 3.
  text.resize(static_cast<std::size_t>(end - begin));
  char* w = text.data();
  const char* after = decodeBody(begin, end, w);
  text.resize(static_cast<std::size_t>(w - text.data()));
  // The order of the tests matters: null first, then the size, so that the comparison reads
  // exactly the two remaining braces. A trailing space or another key makes the size differ.
  if (after == nullptr || static_cast<std::size_t>(end - after) != kTail.size() - 1 ||
      std::memcmp(after, kTail.data() + 1, kTail.size() - 1) != 0) {
    return ConsoleLine::None;
  }
  return which;
}

ConsoleLine decodeConsoleFlush(std::string_view line) {
  if (line == kStdoutFlush) return ConsoleLine::Stdout;
  if (line == kStderrFlush) return ConsoleLine::Stderr;
  return ConsoleLine::None;
}

std::optional<std::string_view> responseResultText(std::string_view line) {
  // The size test also keeps the length computed below from wrapping under zero. A line of just
  // the two fixed parts passes and gives an empty text.
  if (line.size() < kResultHead.size() + kResultTail.size() || !line.starts_with(kResultHead) ||
      !line.ends_with(kResultTail)) {
    return std::nullopt;
  }
  // Points into `line` and is valid only as long as its bytes are.
  return line.substr(kResultHead.size(), line.size() - kResultHead.size() - kResultTail.size());
}

}  // namespace vantle::rpc
