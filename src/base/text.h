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

/// Whether the text holds a lone surrogate in its 3-byte form.
bool hasLoneSurrogate(std::string_view text) noexcept;

/// The text with every lone surrogate replaced by "?": what is written
/// wherever text is encoded as UTF-8 for output.
std::string toOutputUtf8(std::string_view text);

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
