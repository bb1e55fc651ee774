// Text helpers. Text is std::string holding UTF-8; where a lone surrogate can
// arise it is kept in the generalised 3-byte form (WTF-8) and written as "?"
// on output. Positions, lengths and order that the system counts in 16-bit
// code units (UTF-16) are computed here, never by storing UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

/// Whether a code point (or a UTF-16 unit) is a surrogate, high or low.
constexpr bool isSurrogate(char32_t cp) noexcept { return cp >= 0xD800 && cp <= 0xDFFF; }
constexpr bool isHighSurrogate(char32_t cp) noexcept { return cp >= 0xD800 && cp <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t cp) noexcept { return cp >= 0xDC00 && cp <= 0xDFFF; }
/// The two UTF-16 units of a supplementary code point (cp >= 0x10000).
constexpr char16_t highSurrogate(char32_t cp) noexcept {
  return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
}
constexpr char16_t lowSurrogate(char32_t cp) noexcept {
  return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
}
/// The supplementary code point of a high and a low surrogate.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) noexcept {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
/// The first UTF-16 unit of a code point: itself, or its high surrogate.
constexpr char16_t firstUtf16Unit(char32_t cp) noexcept {
  return cp >= 0x10000 ? highSurrogate(cp) : static_cast<char16_t>(cp);
}
/// How many UTF-16 units a code point takes: 1 or 2.
constexpr std::size_t utf16Units(char32_t cp) noexcept { return cp >= 0x10000 ? 2 : 1; }

/// Decodes the code point that starts at byte `pos` of a well-formed (WTF-8)
/// text and advances `pos` past it. Bytes that do not form a sequence decode
/// as themselves, one byte each, so the walk always makes progress.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) noexcept;

/// The number of UTF-16 code units of a WTF-8 text (a supplementary
/// character counts 2, a lone surrogate 1).
std::size_t utf16Length(std::string_view text) noexcept;

/// The number of UTF-16 code units before byte offset `byteOffset`.
std::size_t utf16IndexOf(std::string_view text, std::size_t byteOffset) noexcept;

/// The byte offset of the first character whose UTF-16 index is at least
/// `unitIndex` (the text's size when there is none). An index in the middle
/// of a surrogate pair therefore gives the offset after the pair.
std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t unitIndex) noexcept;

/// Compares two WTF-8 texts by their UTF-16 code units, as the JVM orders
/// strings: negative, zero or positive.
int compareUtf16(std::string_view a, std::string_view b) noexcept;

/// Appends one code point (a lone surrogate in its 3-byte form).
void appendCodePoint(std::string& out, char32_t cp);

/// Appends one UTF-16 code unit; a low surrogate that follows a lone high
/// surrogate at the end of `out` joins it into one supplementary character.
void appendUtf16Unit(std::string& out, char16_t unit);

/// Whether a surrogate in its 3-byte form (ED A0..BF xx) starts at byte `i`;
/// with `lowOnly`, a low one (ED B0..BF xx).
bool surrogateAt(std::string_view text, std::size_t i, bool lowOnly = false) noexcept;

/// Whether the text holds a lone surrogate in its 3-byte form.
bool hasLoneSurrogate(std::string_view text) noexcept;

/// The text with every lone surrogate replaced by "?": what is written
/// wherever text is encoded as UTF-8 for output.
std::string toOutputUtf8(std::string_view text);

/// The text between double quotes, as messages quote what they were given:
/// \b \t \n \f \r, \" and \\ escaped, any other unit below 32 (and, with
/// `escapeNonAscii`, each UTF-16 unit from 127 up) as \u and four lower-case
/// hex digits; everything else unchanged. Never fails.
std::string literalize(std::string_view text, bool escapeNonAscii = false);

/// Decodes bytes as UTF-8, replacing malformed input with U+FFFD by the JVM
/// decoder's rules: one U+FFFD for each maximal ill-formed subsequence, an
/// encoded surrogate (ED A0 80) is one U+FFFD, a truncated sequence at the
/// end is one U+FFFD. The result is well-formed UTF-8.
std::string decodeUtf8Lossy(std::string_view bytes);

/// Where strict decoding fails: the byte offset and the length of the
/// malformed sequence (as the JVM's decoder reports it).
struct MalformedSpan {
  std::size_t offset;
  std::size_t length;
};

/// The first malformed sequence of the bytes as UTF-8, or nothing when they
/// are well-formed (encoded surrogates are malformed).
std::optional<MalformedSpan> findMalformedUtf8(std::string_view bytes) noexcept;

/// The bytes as UTF-8 text; throws `MalformedInputException` ("Input length
/// = N") at the first malformed sequence.
std::string decodeUtf8Strict(std::string_view bytes);

/// Strict UTF-8 checking of bytes that arrive in pieces: fails exactly where
/// `decodeUtf8Strict` of all the pieces joined would, without holding them.
class Utf8Checker {
 public:
  /// Checks the next piece; throws `MalformedInputException` at a malformed
  /// sequence. A sequence cut by the piece's end waits for the next piece.
  void feed(std::string_view piece);
  /// Ends the input: a sequence still cut throws `MalformedInputException`.
  void finish();
  /// The bytes of a cut sequence at the end of the pieces so far (0 to 3).
  std::size_t pending() const noexcept { return carry_.size(); }

 private:
  std::string carry_;
};

}  // namespace vantle::base
