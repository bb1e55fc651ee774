/*
 * Repairs, joins and cuts text that may hold lone surrogates in their 3-byte form. `canonical`
 * feeds one code point at a time to `appendJoined`, which does the pairing, while `slice` walks
 * the text counting UTF-16 units and may itself produce lone halves. `repair` works on the
 * stretches between surrogates and reports whether anything had to change.
 */
#include "ansi/units.h"

#include "base/text.h"

namespace tintra::units {

std::optional<std::string> repair(std::string_view text) {
  // The strict check refuses surrogates, so the text is checked and decoded
  // in the segments between them.
  std::string out;
  bool changed = false;
  std::size_t from = 0;
  // The bound is inclusive so that the end of the text closes the last segment just as a surrogate
  // does.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool atSurrogate = i < text.size() && vantle::base::surrogateAt(text, i);
    if (!atSurrogate && i < text.size()) continue;
    const std::string_view segment = text.substr(from, i - from);
    if (vantle::base::findMalformedUtf8(segment)) {
      out += vantle::base::decodeUtf8Lossy(segment);
      changed = true;
    } else {
      out += segment;
    }
    if (atSurrogate) out += text.substr(i, 3);
    // Skips the surrogate's three bytes; with the loop's own increment, `i` lands on `from`. For
    // "a", a surrogate and "b", the segments are [0, 1) and [4, 5).
    from = i + 3;
    i += 2;
  }
  if (!changed) return std::nullopt;
  return out;
}

void appendJoined(std::string& out, std::string_view piece) {
  if (!vantle::base::surrogateAt(piece, 0, /*lowOnly=*/true)) {
    out.append(piece);
    return;
  }
  std::size_t pos = 0;
  const char32_t low = vantle::base::nextCodePoint(piece, pos);
  // Appending the low half as a UTF-16 unit is what lets it merge with a high half ending `out`; a
  // plain byte append would leave two lone halves.
  vantle::base::appendUtf16Unit(out, static_cast<char16_t>(low));
  out.append(piece.substr(pos));
}

std::string canonical(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t from = pos;
    vantle::base::nextCodePoint(text, pos);
    appendJoined(out, text.substr(from, pos - from));
  }
  return out;
}

std::string slice(std::string_view text, std::size_t start, std::size_t end) {
  std::string out;
  std::size_t unit = 0;
  std::size_t pos = 0;
  while (pos < text.size() && unit < end) {
    const std::size_t from = pos;
    const char32_t cp = vantle::base::nextCodePoint(text, pos);
    if (cp < 0x10000) {
      if (unit >= start) out.append(text.substr(from, pos - from));
      unit += 1;
      continue;
    }
    // The loop condition already gives `unit < end`, so the high half needs no upper check. For a
    // pair at units 0 and 1, [0, 1) keeps the high half and [1, 2) the low one.
    const bool highIn = unit >= start;
    const bool lowIn = unit + 1 >= start && unit + 1 < end;
    if (highIn && lowIn) {
      out.append(text.substr(from, pos - from));
    } else if (highIn) {
      vantle::base::appendCodePoint(out, vantle::base::highSurrogate(cp));
    } else if (lowIn) {
      vantle::base::appendCodePoint(out, vantle::base::lowSurrogate(cp));
    }
    unit += 2;
  }
  return out;
}

}  // namespace tintra::units
