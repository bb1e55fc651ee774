/*
 * Converts and measures text held as UTF-8 bytes, with two separate decoders. The strict one,
 * decodeStep, classifies each sequence as good, malformed or cut off by the end; lossy decoding,
 * the search for malformed input and the piecewise checker all rest on it. The lenient one,
 * nextCodePoint, accepts encoded surrogates and never fails; UTF-16 counting, comparison and
 * quoting walk the text with it. Bytes from outside should go through the strict side first, since
 * the lenient side turns broken sequences into code points of their own.
 */
#include "base/text.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"

namespace vantle::base {

namespace {

bool isCont(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

void appendHexEscape(std::string& out, unsigned unit) {
  char buf[8];
  // The mask keeps the escape to four digits, so its six characters and the terminator fit the
  // buffer.
  std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xFFFFu);
  out += buf;
}

// Length of a well-formed WTF-8 sequence led by `b` (1 for stray bytes).
std::size_t seqLength(unsigned char b) noexcept {
  // Covers ASCII and continuation bytes, neither of which can lead a longer sequence.
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF8) return 4;
  return 1;
}

// The malformed-length rules of the JVM's UTF-8 decoder. Each returns how many
// bytes one U+FFFD replaces, given the bytes that start at the lead byte.
bool malformed3(unsigned char b1, unsigned char b2, unsigned char b3) noexcept {
  // After E0, a second byte of 80..9F would encode a value below 0x800, which belongs in two
  // bytes.
  return (b1 == 0xE0 && (b2 & 0xE0) == 0x80) || !isCont(b2) || !isCont(b3);
}
bool malformed3Prefix(unsigned char b1, unsigned char b2) noexcept {
  return (b1 == 0xE0 && (b2 & 0xE0) == 0x80) || !isCont(b2);
}
std::size_t malformed3Length(unsigned char b1, unsigned char b2) noexcept {
  // E2 82 41 gives 2, so decoding resumes at the 41. E0 80 80 gives 1, and the two 80 bytes are
  // then malformed one by one.
  return ((b1 == 0xE0 && (b2 & 0xE0) == 0x80) || !isCont(b2)) ? 1 : 2;
}
bool malformed4Prefix(unsigned char b1, unsigned char b2) noexcept {
  // F0 needs 90..BF next, or the value would be below 0x10000; F4 needs 80..8F, or it would exceed
  // 0x10FFFF.
  return (b1 == 0xF0 && (b2 < 0x90 || b2 > 0xBF)) || (b1 == 0xF4 && (b2 & 0xF0) != 0x80) ||
         !isCont(b2);
}
// Called only for a sequence already found bad: when the first three bytes fit together, the
// fourth is at fault and 3 is the answer.
std::size_t malformed4Length(unsigned char b1, unsigned char b2, unsigned char b3) noexcept {
  if (b1 > 0xF4 || malformed4Prefix(b1, b2)) return 1;
  if (!isCont(b3)) return 2;
  return 3;
}

// One decoding step over `bytes` at `pos`: either a code point with its byte
// length, or a malformed run with the number of bytes it replaces. `atEnd`
// tells that the rest of the input was consumed by a truncated sequence (the
// JVM's decoder then stops after one U+FFFD).
struct Step {
  char32_t cp;
  std::size_t length;
  bool malformed;
  bool atEnd;
};

// Requires pos to be inside the input, as the first byte is read unchecked.
Step decodeStep(std::string_view bytes, std::size_t pos) noexcept {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t rest = bytes.size() - pos;
  const unsigned char b1 = at(pos);
  if (b1 < 0x80) return {b1, 1, false, false};
  // C0 and C1 could only encode values below 0x80, so they are left to the final return as single
  // malformed bytes.
  if (b1 >= 0xC2 && b1 < 0xE0) {
    if (rest < 2) return {kReplacementChar, rest, true, true};
    const unsigned char b2 = at(pos + 1);
    if (!isCont(b2)) return {kReplacementChar, 1, true, false};
    return {static_cast<char32_t>(((b1 & 0x1F) << 6) | (b2 & 0x3F)), 2, false, false};
  }
  if ((b1 & 0xF0) == 0xE0) {
    if (rest < 3) {
      // A second byte that already rules the sequence out makes only the lead malformed: E0 80 at
      // the end takes two steps, while E2 82 is one truncated run.
      if (rest == 2 && malformed3Prefix(b1, at(pos + 1))) {
        return {kReplacementChar, 1, true, false};
      }
      return {kReplacementChar, rest, true, true};
    }
    const unsigned char b2 = at(pos + 1);
    const unsigned char b3 = at(pos + 2);
    if (malformed3(b1, b2, b3)) return {kReplacementChar, malformed3Length(b1, b2), true, false};
    const char32_t cp = ((b1 & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
    // The three bytes are well formed by pattern alone, so the surrogate check has to come after
    // decoding; ED A0 80 counts as one malformed run of 3.
    if (isSurrogate(cp)) return {kReplacementChar, 3, true, false};
    return {cp, 3, false, false};
  }
  if ((b1 & 0xF8) == 0xF0) {
    if (rest < 4) {
      // The bytes at hand are judged before the input is called truncated, so F5 at the end is a
      // malformed byte and not a cut sequence.
      if (b1 > 0xF4 || (rest > 1 && malformed4Prefix(b1, at(pos + 1)))) {
        return {kReplacementChar, 1, true, false};
      }
      if (rest > 2 && !isCont(at(pos + 2))) return {kReplacementChar, 2, true, false};
      return {kReplacementChar, rest, true, true};
    }
    const unsigned char b2 = at(pos + 1);
    const unsigned char b3 = at(pos + 2);
    const unsigned char b4 = at(pos + 3);
    const char32_t cp =
        ((b1 & 0x07) << 18) | ((b2 & 0x3F) << 12) | ((b3 & 0x3F) << 6) | (b4 & 0x3F);
    // The range test on the assembled value catches overlong forms, such as F0 80 80 80, and leads
    // above F4.
    if (!isCont(b2) || !isCont(b3) || !isCont(b4) || cp < 0x10000 || cp > 0x10FFFF) {
      return {kReplacementChar, malformed4Length(b1, b2, b3), true, false};
    }
    return {cp, 4, false, false};
  }
  return {kReplacementChar, 1, true, false};
}

// Iterates the UTF-16 code units of a WTF-8 text.
class Utf16Cursor {
 public:
  explicit Utf16Cursor(std::string_view text) : text_(text) {}
  bool done() const { return pending_ == 0 && pos_ >= text_.size(); }
  char16_t next() {
    if (pending_ != 0) {
      const char16_t unit = pending_;
      pending_ = 0;
      return unit;
    }
    const char32_t cp = nextCodePoint(text_, pos_);
    if (cp >= 0x10000) {
      // U+1F600 returns D83D now and keeps DE00 for the next call.
      pending_ = lowSurrogate(cp);
      return highSurrogate(cp);
    }
    return static_cast<char16_t>(cp);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  // The low surrogate still to be returned, or 0 for none; a real one is at least 0xDC00, so 0 is
  // free to mean that.
  char16_t pending_ = 0;
};

}  // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& pos) noexcept {
  const auto b1 = static_cast<unsigned char>(text[pos]);
  const std::size_t n = seqLength(b1);
  // A sequence that runs past the end is not read: a final C3 comes back as U+00C3 and pos moves
  // by one.
  if (n == 1 || pos + n > text.size()) {
    ++pos;
    return b1;
  }
  char32_t cp = n == 2 ? (b1 & 0x1F) : n == 3 ? (b1 & 0x0F) : (b1 & 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!isCont(b)) {
      // Only the lead byte is consumed, so the bytes after it are decoded again on their own.
      ++pos;
      return b1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  pos += n;
  return cp;
}

std::size_t utf16Length(std::string_view text) noexcept { return utf16IndexOf(text, text.size()); }

std::size_t utf16IndexOf(std::string_view text, std::size_t byteOffset) noexcept {
  std::size_t units = 0;
  std::size_t pos = 0;
  // Clamps offsets beyond the text. An offset inside a character counts that character in full,
  // because the loop decodes whole characters.
  const std::size_t end = byteOffset < text.size() ? byteOffset : text.size();
  while (pos < end) units += nextCodePoint(text, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t unitIndex) noexcept {
  std::size_t units = 0;
  std::size_t pos = 0;
  // With "a" and U+1F600, index 2 is passed when the count goes from 1 to 3, so the result is
  // offset 5.
  while (pos < text.size() && units < unitIndex) {
    units += nextCodePoint(text, pos) >= 0x10000 ? 2 : 1;
  }
  return pos;
}

int compareUtf16(std::string_view a, std::string_view b) noexcept {
  Utf16Cursor ca(a);
  Utf16Cursor cb(b);
  while (!ca.done() && !cb.done()) {
    const char16_t ua = ca.next();
    const char16_t ub = cb.next();
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  // All units so far were equal, so the text that ran out first sorts first.
  if (ca.done() && cb.done()) return 0;
  return ca.done() ? -1 : 1;
}

void appendCodePoint(std::string& out, char32_t cp) {
  // The value's range picks the length. U+00E9 takes two bytes: C0 | 3 is C3, and 80 | 29 is A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16Unit(std::string& out, char16_t unit) {
  if (unit >= 0xDC00 && unit <= 0xDFFF && out.size() >= 3) {
    const auto b0 = static_cast<unsigned char>(out[out.size() - 3]);
    const auto b1 = static_cast<unsigned char>(out[out.size() - 2]);
    // ED followed by A0..AF is the 3-byte form of a high surrogate, the only thing a low one may
    // join.
    if (b0 == 0xED && b1 >= 0xA0 && b1 <= 0xAF) {
      const auto b2 = static_cast<unsigned char>(out[out.size() - 1]);
      // ED A0 BD gives D83D, which joins with DE00 to U+1F600; the three bytes are removed and
      // four are appended.
      const char32_t high = 0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      out.resize(out.size() - 3);
      appendCodePoint(out, joinSurrogates(high, unit));
      return;
    }
  }
  appendCodePoint(out, unit);
}

bool surrogateAt(std::string_view text, std::size_t i, bool lowOnly) noexcept {
  // The length test comes first because it guards the reads of the next two bytes.
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xED) return false;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  // The masks accept B0..BF for a low surrogate and A0..BF for either kind.
  return (lowOnly ? (b1 & 0xF0) == 0xB0 : (b1 & 0xE0) == 0xA0) &&
         isCont(static_cast<unsigned char>(text[i + 2]));
}

bool hasLoneSurrogate(std::string_view text) noexcept {
  // Only the lead byte 0xED starts one: the search skips to it.
  const char* p = text.data();
  const char* end = p + text.size();
  while (end - p >= 2) {
    // The last byte is kept out of the search, so p[1] is within the text for any match.
    p = static_cast<const char*>(std::memchr(p, 0xED, static_cast<std::size_t>(end - p - 1)));
    if (p == nullptr) return false;
    // ED with 80..9F encodes the ordinary range U+D000..U+D7FF, so the search goes on past it.
    if (static_cast<unsigned char>(p[1]) >= 0xA0) return true;
    ++p;
  }
  return false;
}

std::string toOutputUtf8(std::string_view text) {
  if (!hasLoneSurrogate(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xED &&
        static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
      out += '?';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
  if (!findMalformedUtf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement takes three bytes and may stand for a single one, so the output can outgrow the
  // input.
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Step step = decodeStep(bytes, pos);
    if (step.malformed) {
      appendCodePoint(out, kReplacementChar);
    } else {
      // Good sequences are copied as bytes, with no need to encode them again.
      out.append(bytes.substr(pos, step.length));
    }
    if (step.atEnd) break;
    pos += step.length;
  }
  return out;
}

std::optional<MalformedSpan> findMalformedUtf8(std::string_view bytes) noexcept {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Step step = decodeStep(bytes, pos);
    // The offset is where the bad sequence starts, and the length is what one replacement would
    // cover.
    if (step.malformed) return MalformedSpan{pos, step.length};
    pos += step.length;
  }
  return std::nullopt;
}

std::string decodeUtf8Strict(std::string_view bytes) {
  if (const auto bad = findMalformedUtf8(bytes)) throw MalformedInputException(bad->length);
  return std::string(bytes);
}

// Between calls carry_ is empty or holds the 1 to 3 bytes of a sequence that could still turn out
// well formed.
void Utf8Checker::feed(std::string_view piece) {
  if (!carry_.empty()) {
    // Complete the cut sequence with the piece's first bytes (a sequence has
    // at most 4).
    const std::string head = carry_ + std::string(piece.substr(0, 4 - carry_.size()));
    const Step step = decodeStep(head, 0);
    // Tested before malformed, because a cut sequence sets both flags and must wait rather than
    // throw.
    if (step.atEnd) {
      carry_ = head;  // still cut: the piece was shorter than what it lacks
      return;
    }
    if (step.malformed) throw MalformedInputException(step.length);
    // Drops only what this piece contributed: with C3 carried and A9 7A arriving, the sequence has
    // length 2, one byte goes and 7A is left to check.
    piece.remove_prefix(step.length - carry_.size());
    carry_.clear();
  }
  for (std::size_t pos = 0; pos < piece.size();) {
    if (static_cast<unsigned char>(piece[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Step step = decodeStep(piece, pos);
    if (step.atEnd) {
      carry_ = std::string(piece.substr(pos));
      return;
    }
    if (step.malformed) throw MalformedInputException(step.length);
    pos += step.length;
  }
}

void Utf8Checker::finish() {
  if (carry_.empty()) return;
  // What is carried is a truncated sequence, so the reported length is the number of carried
  // bytes, such as 2 for E2 82.
  const Step step = decodeStep(carry_, 0);
  // Cleared before the throw, so pending() is 0 afterwards.
  carry_.clear();
  throw MalformedInputException(step.length);
}

std::string literalize(std::string_view text, bool escapeNonAscii) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Remembered so that a character needing no escape can be copied as its original bytes.
    const std::size_t start = pos;
    const char32_t cp = nextCodePoint(text, pos);
    switch (cp) {
      // In these cases continue moves on to the next character; only the default reaches the code
      // below the switch.
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp < 32) {
      appendHexEscape(out, static_cast<unsigned>(cp));
    } else if (escapeNonAscii && cp >= 127) {
      if (cp > 0xFFFF) {  // two UTF-16 units, each escaped
        // U+1F600 is written as the escapes of d83d and de00.
        appendHexEscape(out, highSurrogate(cp));
        appendHexEscape(out, lowSurrogate(cp));
      } else {
        appendHexEscape(out, static_cast<unsigned>(cp));
      }
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

}  // namespace vantle::base
