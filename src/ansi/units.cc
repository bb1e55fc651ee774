#include "ansi/units.h"

#include "base/text.h"

namespace tintra::units {

namespace {

bool startsWithLoneLow(std::string_view piece) {
  return piece.size() >= 3 && static_cast<unsigned char>(piece[0]) == 0xED &&
         static_cast<unsigned char>(piece[1]) >= 0xB0 &&
         static_cast<unsigned char>(piece[1]) <= 0xBF;
}

// Whether a lone surrogate in its 3-byte form starts at byte `i`.
bool surrogateAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xED &&
         (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0 &&
         (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
}

}  // namespace

std::optional<std::string> repair(std::string_view text) {
  // The strict check refuses surrogates, so the text is checked and decoded
  // in the segments between them.
  std::string out;
  bool changed = false;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool atSurrogate = i < text.size() && surrogateAt(text, i);
    if (!atSurrogate && i < text.size()) continue;
    const std::string_view segment = text.substr(from, i - from);
    if (vantle::base::findMalformedUtf8(segment)) {
      out += vantle::base::decodeUtf8Lossy(segment);
      changed = true;
    } else {
      out += segment;
    }
    if (atSurrogate) out += text.substr(i, 3);
    from = i + 3;
    i += 2;
  }
  if (!changed) return std::nullopt;
  return out;
}

void appendJoined(std::string& out, std::string_view piece) {
  if (!startsWithLoneLow(piece)) {
    out.append(piece);
    return;
  }
  std::size_t pos = 0;
  const char32_t low = vantle::base::nextCodePoint(piece, pos);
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
    const bool highIn = unit >= start;
    const bool lowIn = unit + 1 >= start && unit + 1 < end;
    if (highIn && lowIn) {
      out.append(text.substr(from, pos - from));
    } else if (highIn) {
      vantle::base::appendCodePoint(out, highSurrogate(cp));
    } else if (lowIn) {
      vantle::base::appendCodePoint(out, lowSurrogate(cp));
    }
    unit += 2;
  }
  return out;
}

}  // namespace tintra::units
