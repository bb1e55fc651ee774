// JSON string escaping into the output buffers. Quotes, backslashes and
// control characters always get their escapes; with escapeUnicode every
// UTF-16 unit of 128 or more becomes a \uXXXX escape (lower-case hex), so
// the output is pure ASCII. The slash is never escaped and DEL never is.
#pragma once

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
};

}  // namespace quarlo::core
