/*
 * Implements styled text as two parallel sequences: the characters, and one 64-bit state for each
 * UTF-16 code unit. Both are held through shared pointers, so an operation that changes only
 * styles copies the states and shares the characters. Positions count code units, not bytes or
 * code points, and the two lengths must agree. render walks both together and leaves the writing
 * of style changes to Attrs::emitAnsiCodes0.
 */
#include "ansi/str.h"

#include "ansi/category.h"
#include "ansi/units.h"
#include "base/error.h"
#include "base/text.h"

namespace tintra {

namespace {

// Calls `f` with each UTF-16 code unit of a WTF-8 text.
template <typename F>
void forEachUnit(std::string_view text, F f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = vantle::base::nextCodePoint(text, pos);
    if (cp < 0x10000) {
      f(static_cast<char16_t>(cp));
    } else {
      f(vantle::base::highSurrogate(cp));
      f(vantle::base::lowSurrogate(cp));
    }
  }
}

}  // namespace

Str Str::fromArrays(std::string_view chars, std::span<const std::int64_t> colors) {
  const std::optional<std::string> repaired = units::repair(chars);
  auto text = std::make_shared<const std::string>(units::canonical(repaired ? *repaired : chars));
  // The length is taken after repair and canonical form, and in UTF-16 units: a character above
  // U+FFFF needs two colours.
  if (vantle::base::utf16Length(*text) != colors.size()) {
    throw vantle::base::requirementFailed();
  }
  return Str(std::move(text),
             std::make_shared<const std::vector<std::int64_t>>(colors.begin(), colors.end()));
}

// The order of the checks decides which message a doubly wrong range gets: start -1 with end -2
// fails on the first. Once the first two pass, end cannot be negative, so the cast in the third
// keeps its value. An empty range passes and changes nothing.
void Str::overlayInto(std::vector<std::int64_t>& colors, const Attrs& attrs, int start, int end) {
  if (end < start) {
    throw vantle::base::requirementFailed("end:" + std::to_string(end) +
                                          " must be greater than start:" + std::to_string(start) +
                                          " in tintraStr#overlay call");
  }
  if (start < 0) {
    throw vantle::base::requirementFailed("start:" + std::to_string(start) +
                                          " must be greater than or equal to 0");
  }
  if (static_cast<std::size_t>(end) > colors.size()) {
    throw vantle::base::requirementFailed(
        "end:" + std::to_string(end) +
        " must be less than or equal to length:" + std::to_string(colors.size()));
  }
  for (int i = start; i < end; ++i) {
    auto& s = colors[static_cast<std::size_t>(i)];
    s = attrs.transform(s);
  }
}

Str Str::overlay(const Attrs& attrs, int start, int end) const {
  // The change is made on a copy, so a range that fails leaves this text as it was.
  auto colors = std::make_shared<std::vector<std::int64_t>>(*colors_);
  overlayInto(*colors, attrs, start, end);
  return Str(chars_, std::move(colors));
}

Str Str::overlayAll(std::span<const Overlay> overlays) const {
  auto colors = std::make_shared<std::vector<std::int64_t>>(*colors_);
  // The overlays run in order on one copy, so a later one transforms the states an earlier one
  // left.
  for (const Overlay& o : overlays) overlayInto(*colors, *o.attrs, o.start, o.end);
  return Str(chars_, std::move(colors));
}

Str Attrs::apply(const Str& text) const { return text.overlay(*this, 0, text.length()); }

Str Str::substring(int start, int end) const {
  // Must come before the iterator arithmetic below, which is valid only within the colours.
  if (start < 0 || end < start || end > length()) {
    throw vantle::base::IndexOutOfBoundsException("begin " + std::to_string(start) + ", end " +
                                                  std::to_string(end) + ", length " +
                                                  std::to_string(length()));
  }
  auto text = std::make_shared<const std::string>(
      units::slice(*chars_, static_cast<std::size_t>(start), static_cast<std::size_t>(end)));
  auto colors = std::make_shared<const std::vector<std::int64_t>>(colors_->begin() + start,
                                                                  colors_->begin() + end);
  return Str(std::move(text), std::move(colors));
}

Str operator+(const Str& a, const Str& b) {
  auto text = std::make_shared<std::string>(*a.chars_);
  // The colours are joined one to one below, so the joined text must keep the sum of both unit
  // counts.
  units::appendJoined(*text, *b.chars_);
  auto colors = std::make_shared<std::vector<std::int64_t>>(*a.colors_);
  colors->insert(colors->end(), b.colors_->begin(), b.colors_->end());
  return Str(std::move(text), std::move(colors));
}

// Starts from state 0, writes escapes only where the state changes, and returns to 0 at the end.
// Unstyled text therefore comes out without escapes.
std::string Str::render() const {
  const std::string& chars = *chars_;
  const std::vector<std::int64_t>& colors = *colors_;
  const std::span<const Category* const> categories = Attr::categories();
  std::string out;
  // Only an estimate to save reallocations; the string still grows if the escapes take more.
  out.reserve(chars.size() + 5 * colors.size());
  std::int64_t current = 0;
  const auto moveTo = [&](std::int64_t next) {
    if (next == current) return;
    Attrs::emitAnsiCodes0(current, next, out, categories);
    current = next;
  };
  std::size_t unit = 0;
  std::size_t pos = 0;
  while (pos < chars.size()) {
    const std::size_t from = pos;
    const char32_t cp = vantle::base::nextCodePoint(chars, pos);
    moveTo(colors[unit]);
    // moveTo has just made `current` the state of the first half, so this compares the two halves
    // of the pair.
    if (cp >= 0x10000 && colors[unit + 1] != current) {
      // The two halves of a pair differ in style: the escapes go between
      // them, each half then standing alone.
      vantle::base::appendCodePoint(out, vantle::base::highSurrogate(cp));
      moveTo(colors[unit + 1]);
      vantle::base::appendUtf16Unit(out, vantle::base::lowSurrogate(cp));
    } else {
      out.append(chars, from, pos - from);
    }
    // `pos` counts bytes and `unit` counts colours, so a pair must advance `unit` by two to keep
    // them in step.
    unit += cp >= 0x10000 ? 2 : 1;
  }
  // Closes styles still open, so that they do not run on into text printed afterwards.
  moveTo(0);
  return out;
}

bool operator==(const Str& a, const Str& b) noexcept {
  return *a.chars_ == *b.chars_ && *a.colors_ == *b.colors_;
}

std::int32_t Str::hashCode() const noexcept {
  // Unsigned arithmetic wraps as the 32-bit hash is defined to.
  std::uint32_t charsHash = 1;
  // Both hashes start at 1, so an empty text gives 1 + 1 = 2. A single "a" with state 0 gives (31
  // + 97) + 31 = 159.
  forEachUnit(*chars_, [&](char16_t u) { charsHash = 31 * charsHash + u; });
  std::uint32_t colorsHash = 1;
  for (const std::int64_t s : *colors_) {
    const auto bits = static_cast<std::uint64_t>(s);
    // Folds the upper half of the state into the lower, so that Back bits above 31 also count.
    colorsHash = 31 * colorsHash + static_cast<std::uint32_t>(bits ^ (bits >> 32));
  }
  return static_cast<std::int32_t>(charsHash + colorsHash);
}

}  // namespace tintra
