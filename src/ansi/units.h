// Helpers for text held as WTF-8 but indexed by UTF-16 code units: cutting
// at a unit index (which may split a surrogate pair) and joining pieces so
// that a lone high surrogate followed by a lone low one becomes one pair.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tintra::units {

/// The text with every malformed UTF-8 sequence replaced by U+FFFD as the
/// lossy decoding of `base/text.h` does, lone surrogates in their 3-byte
/// form kept; nothing when the text is already well-formed WTF-8.
std::optional<std::string> repair(std::string_view text);

/// Appends `piece`; a lone low surrogate at its start joins a lone high
/// surrogate at the end of `out` into one supplementary character.
void appendJoined(std::string& out, std::string_view piece);

/// The text with every lone high surrogate that is followed by a lone low
/// one joined with it; other bytes are kept as they are.
std::string canonical(std::string_view text);

/// The UTF-16 code units [start, end) of the text; a half of a surrogate
/// pair cut by a bound is kept as a lone surrogate. Requires
/// start <= end <= the text's UTF-16 length.
std::string slice(std::string_view text, std::size_t start, std::size_t end);

}  // namespace tintra::units
