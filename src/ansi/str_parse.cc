// The parser of styled text: one pass over the input, escapes recognised by
// one walk of the escape table from the escape character.
#include <optional>

#include "ansi/escape_table.h"
#include "ansi/str.h"
#include "ansi/units.h"
#include "base/text.h"

namespace tintra {

namespace {

constexpr unsigned char kEsc = 0x1B;

// CSI (U+009B) is the two bytes C2 9B in UTF-8.
bool isCsiAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) == 0x9B;
}

bool isDigit(std::string_view text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// Reads one to three digits at `i`; a fourth digit is left in place.
int readNumber(std::string_view text, std::size_t& i) {
  int value = 0;
  for (int n = 0; n < 3 && isDigit(text, i); ++n) value = value * 10 + (text[i++] - '0');
  return value;
}

// Reads "r;g;bm" at `i`, each number at most three digits and at most 255.
// On success returns the 24-bit colour and moves `i` past the "m".
std::optional<std::int64_t> readTrueColor(std::string_view text, std::size_t& i) {
  std::size_t p = i;
  int rgb[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (p >= text.size() || text[p] != ';') return std::nullopt;
      ++p;
    }
    if (!isDigit(text, p)) return std::nullopt;
    rgb[k] = readNumber(text, p);
  }
  if (p >= text.size() || text[p] != 'm') return std::nullopt;
  if (rgb[0] > 255 || rgb[1] > 255 || rgb[2] > 255) return std::nullopt;
  i = p + 1;
  return std::int64_t{rgb[0]} * 65536 + std::int64_t{rgb[1]} * 256 + rgb[2];
}

// Applies the escape at `i` (an ESC) to `state` and returns where the text
// goes on; an unknown or malformed escape drops only the ESC.
std::size_t applyEscape(std::string_view text, std::size_t i, std::int64_t& state) {
  const auto match = escapeTable().query(text, i);
  if (!match) return i + 1;
  if (const auto* attr = std::get_if<AttrPtr>(match->value)) {
    state = (*attr)->transform(state);
    return i + match->length;
  }
  const ColorCategory& category = *std::get<const ColorCategory*>(*match->value);
  std::size_t next = i + match->length;
  const auto rgb = readTrueColor(text, next);
  if (!rgb) return i + 1;
  state = (state & ~category.mask()) | ((273 + *rgb) << category.offset());
  return next;
}

}  // namespace

std::string toString(ErrorMode mode) {
  switch (mode) {
    case ErrorMode::Sanitize:
      return "Sanitize";
  }
  return "Sanitize";
}

Str Str::apply(std::string_view input, ErrorMode mode) {
  (void)mode;  // Sanitize is the only mode: unknown escapes lose their ESC.
  // Malformed bytes become U+FFFD first, so that every character is one
  // well-formed sequence and the states stay one per UTF-16 unit.
  const std::optional<std::string> repaired = units::repair(input);
  const std::string_view text = repaired ? std::string_view(*repaired) : input;
  auto chars = std::make_shared<std::string>();
  auto colors = std::make_shared<std::vector<std::int64_t>>();
  chars->reserve(text.size());
  colors->reserve(text.size());
  std::int64_t state = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) == kEsc) {
      i = applyEscape(text, i, state);
      continue;
    }
    if (isCsiAt(text, i)) {
      i += 2;
      continue;
    }
    const std::size_t from = i;
    const char32_t cp = vantle::base::nextCodePoint(text, i);
    units::appendJoined(*chars, text.substr(from, i - from));
    colors->insert(colors->end(), cp >= 0x10000 ? 2 : 1, state);
  }
  chars->shrink_to_fit();
  colors->shrink_to_fit();
  return Str(std::move(chars), std::move(colors));
}

}  // namespace tintra
