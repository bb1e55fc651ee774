// tintra::Str: styled text, a sequence of characters each carrying its own
// 64-bit styling state. It is parsed from text with ANSI escapes, restyled by
// overlaying attributes on ranges, and rendered back with escapes only where
// the state changes.
//
// The characters are held as UTF-8 text (WTF-8 where a lone surrogate
// arises); there is one state per UTF-16 code unit, and every index and
// length counts UTF-16 code units.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/attr.h"

namespace tintra {

/// How the parser treats an escape character that starts no known escape.
enum class ErrorMode {
  /// The escape character is dropped; what follows it is read as text.
  Sanitize,
};

/// "Sanitize".
std::string toString(ErrorMode mode);

/// One attribute change over the characters [start, end).
struct Overlay {
  AttrsPtr attrs;
  int start;
  int end;
};

/// Styled text. Immutable; copies share their storage.
class Str {
 public:
  /// Parses text with ANSI escapes: known escapes are removed and recorded in
  /// the states of the characters after them; an escape character (ESC or
  /// CSI) that starts no known escape is handled by `mode`. Malformed UTF-8
  /// is read as U+FFFD, one per maximal ill-formed sequence. Never fails.
  static Str apply(std::string_view text, ErrorMode mode);
  /// `apply` with `ErrorMode::Sanitize`: plain text standing in for styled.
  static Str implicitApply(std::string_view text) { return apply(text, ErrorMode::Sanitize); }
  /// The characters (UTF-8/WTF-8 text, malformed sequences read as U+FFFD)
  /// with one state per UTF-16 code unit; both are copied. Fails with `IllegalArgumentException`
  /// "requirement failed" when the counts differ.
  static Str fromArrays(std::string_view chars, std::span<const std::int64_t> colors);

  /// A copy of the characters, as UTF-8 (WTF-8) text without escapes.
  std::string getChars() const { return *chars_; }
  /// A copy of the states, one per UTF-16 code unit.
  std::vector<std::int64_t> getColors() const { return *colors_; }
  /// The number of characters, in UTF-16 code units.
  int length() const noexcept { return static_cast<int>(colors_->size()); }

  /// This text with `attrs` applied to the characters [start, end). Fails
  /// with `IllegalArgumentException` ("requirement failed: ...") unless
  /// 0 <= start <= end <= length; nothing changes then.
  Str overlay(const Attrs& attrs, int start, int end) const;
  /// Applies each overlay in turn, later ones to the result of earlier ones;
  /// fails as `overlay` at the first overlay out of bounds.
  Str overlayAll(std::span<const Overlay> overlays) const;

  /// The characters [start, end) with their states. Fails with
  /// `IndexOutOfBoundsException` unless 0 <= start <= end <= length.
  Str substring(int start, int end) const;
  /// Both texts one after the other, each character keeping its state.
  friend Str operator+(const Str& a, const Str& b);

  /// The characters with the escapes that produce their states, ending in
  /// the plain state. A text without styling renders to itself.
  std::string render() const;
  std::string toString() const { return render(); }

  /// Equal characters and equal states.
  friend bool operator==(const Str& a, const Str& b) noexcept;
  /// The hash of the UTF-16 code units plus the hash of the states, each
  /// h = 31 * h + element from h = 1 in 32-bit arithmetic (a state counts as
  /// its high and low halves combined by exclusive or).
  std::int32_t hashCode() const noexcept;

 private:
  Str(std::shared_ptr<const std::string> chars,
      std::shared_ptr<const std::vector<std::int64_t>> colors)
      : chars_(std::move(chars)), colors_(std::move(colors)) {}
  static void overlayInto(std::vector<std::int64_t>& colors, const Attrs& attrs, int start,
                          int end);

  std::shared_ptr<const std::string> chars_;
  std::shared_ptr<const std::vector<std::int64_t>> colors_;
};

}  // namespace tintra

template <>
struct std::hash<tintra::Str> {
  std::size_t operator()(const tintra::Str& s) const noexcept {
    return static_cast<std::size_t>(s.hashCode());
  }
};
