// JSON string escaping into the output buffers. Quotes, backslashes and
// control characters always get their escapes; with escapeUnicode every
// UTF-16 unit of 128 or more becomes a \uXXXX escape (lower-case hex), so
// the output is pure ASCII. The slash is never escaped and DEL never is.
#pragma once

#include <cstddef>
#include <string_view>

#include "serial/core/char_builder.h"

namespace quarlo::core {

struct RenderUtils {
  /// Appends the JSON string form of `s` (UTF-8/WTF-8) to `dest`, in
  /// double quotes when `quoted`. Without escapeUnicode non-ASCII text is
  /// copied unchanged, lone surrogates included. Never fails.
  static CharBuilder& escapeChar(CharBuilder* unicodeCharBuilder, CharBuilder& dest,
                                 std::string_view s, bool escapeUnicode, bool quoted);
  /// The same into a byte buffer. Without escapeUnicode a lone surrogate
  /// fails with "malformed" (a high surrogate ending an unquoted text with
  /// "overflow"); the buffer then keeps only what precedes the text's first
  /// unit of 127 or more.
  static ByteBuilder& escapeByte(CharBuilder* unicodeCharBuilder, ByteBuilder& dest,
                                 std::string_view s, bool escapeUnicode, bool quoted);

  /// Appends the escaped form of s[from, end) without quotes, as escapeChar
  /// writes it: non-ASCII text is copied unchanged unless escapeUnicode.
  static void appendEscaped(CharBuilder& dest, std::string_view s, std::size_t from,
                            bool escapeUnicode);
  static void appendEscaped(ByteBuilder& dest, std::string_view s, std::size_t from,
                            bool escapeUnicode);

  /// Room that escapeRange needs for `count` bytes of text: six places per
  /// byte, and a code point may run three bytes past the end of the range.
  static constexpr std::size_t escapeRoom(std::size_t count) noexcept { return 6 * (count + 3); }
  /// Writes the escaped form of s[pos, stop) at `out`, which has room for
  /// escapeRoom(stop - pos) places, as escapeChar does (escapeUnicode or
  /// not); a code point that starts before `stop` is written whole. Returns
  /// the end of what was written and leaves `pos` after the last byte read.
  template <class Unit>
  static Unit* escapeRange(Unit* out, std::string_view s, std::size_t& pos, std::size_t stop,
                           bool escapeUnicode) noexcept;
};

}  // namespace quarlo::core
