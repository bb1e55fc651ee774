/*
 * Splits version texts into typed items, orders versions item by item, and turns constraint texts
 * into a preferred version or an interval. The Version constructor parses once through itemsOf, so
 * comparisons work on ready items. Positions present on both sides go through compareItems, and
 * what is left of the longer version is measured by compareToEmpty. parseVersionConstraint builds
 * its bounds as Version objects, and isValid and contains test them by that same order.
 */
#include "resolver/version.h"

#include <cctype>

namespace vantle::resolver {
namespace {

using Item = Version::Item;
using Kind = Item::Kind;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '.' || c == '-' || c == '_'; }

// Expects lower case. Level 0 equals a missing item, a negative level sorts below it and a
// positive one above. Unknown words get -5, between dev and alpha, and compareItems tests for that
// value, so the two must change together.
int wordLevel(const std::string& w) {
  if (w == "ga" || w == "final") return 0;
  if (w == "snapshot") return -1;
  if (w == "rc" || w == "cr") return -2;
  if (w == "beta" || w == "b") return -3;
  if (w == "alpha" || w == "a") return -4;
  if (w == "dev") return -6;
  if (w == "sp" || w == "bin") return 1;
  return -5;
}

Item wordItem(std::string w) {
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w == "max") return {Kind::Max, {}, 0};
  if (w == "min") return {Kind::Min, {}, 0};
  int level = wordLevel(w);
  return {Kind::Tag, std::move(w), level};
}

// Digits stay text, so a long number cannot overflow. The last digit is always kept: "007" becomes
// "7" and "000" becomes "0", the form compareToEmpty looks for.
Item numberItem(std::string_view digits) {
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return {Kind::Number, std::string(digits.substr(i)), 0};
}

// "1.0-rc1" gives the items 1, 0, rc and 1. Separators leave no item behind; only a dot is
// remembered, for the wildcard test that follows it.
std::vector<Item> itemsOf(std::string_view s) {
  std::vector<Item> items;
  std::size_t i = 0;
  bool afterDot = false;
  while (i < s.size()) {
    char c = s[i];
    if (isSeparator(c)) {
      afterDot = c == '.';
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    // A wildcard counts only right after a dot and, except for "+", only when it stands alone:
    // "1.x" ends in a Max item, while "1.xy" and "1-x" give the words "xy" and "x".
    if (afterDot && (c == '*' || c == '+' || c == 'x') &&
        (end == s.size() || isSeparator(s[end]) || c == '+')) {
      items.push_back({Kind::Max, {}, 0});
      if (c == '+') break;  // what follows ".+" is not compared
      i = end;
      afterDot = false;
      continue;
    }
    if (c == '+') break;  // build metadata
    if (isDigit(c)) {
      while (end < s.size() && isDigit(s[end])) ++end;
      items.push_back(numberItem(s.substr(i, end - i)));
    } else {
      while (end < s.size() && !isDigit(s[end]) && !isSeparator(s[end]) && s[end] != '+') ++end;
      items.push_back(wordItem(std::string(s.substr(i, end - i))));
    }
    i = end;
    afterDot = false;
  }
  return items;
}

// How an item compares with a missing one: numbers other than 0 and "max"
// are above it, words by their rank, "min" below.
int compareToEmpty(const Item& it) {
  switch (it.kind) {
    case Kind::Number:
      return it.text == "0" ? 0 : 1;
    case Kind::Tag:
      return it.level < 0 ? -1 : it.level > 0 ? 1 : 0;
    case Kind::Max:
      return 1;
    case Kind::Min:
      return -1;
  }
  return 0;
}

int kindOrder(Kind k) {
  switch (k) {
    case Kind::Min:
      return -8;
    case Kind::Tag:
      return -1;
    case Kind::Number:
      return 0;
    case Kind::Max:
      return 8;
  }
  return 0;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int compareItems(const Item& a, const Item& b) {
  if (a.kind == Kind::Number && b.kind == Kind::Number) {
    // Without leading zeros the longer number is the larger: 9999999999 has 10 digits and
    // 10000000000 has 11. Equal lengths compare correctly as text.
    if (a.text.size() != b.text.size()) return a.text.size() < b.text.size() ? -1 : 1;
    return sign(a.text.compare(b.text));
  }
  if (a.kind == Kind::Tag && b.kind == Kind::Tag) {
    if (a.level != b.level) return a.level < b.level ? -1 : 1;
    // Known words of one level are equal, as "rc" and "cr" are; only unknown words fall back to
    // their text.
    return a.level == -5 ? sign(a.text.compare(b.text)) : 0;
  }
  // Items of different kinds are first placed relative to a missing item, and kindOrder breaks
  // ties. For "1.0-sp1" against "1.0.1", both sp and 1 are above empty, so -1 against 0 puts sp
  // lower.
  int ra = compareToEmpty(a), rb = compareToEmpty(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  return sign(kindOrder(a.kind) - kindOrder(b.kind));
}

}  // namespace

Version::Version(std::string_view text) : repr_(text), items_(itemsOf(text)) {}

std::strong_ordering operator<=>(const Version& a, const Version& b) noexcept {
  std::size_t n = std::min(a.items_.size(), b.items_.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compareItems(a.items_[i], b.items_[i]); c != 0) return c <=> 0;
  }
  // The longer one decides by its first remaining item that is not empty.
  for (std::size_t i = n; i < a.items_.size(); ++i) {
    if (int c = compareToEmpty(a.items_[i]); c != 0) return c <=> 0;
  }
  for (std::size_t i = n; i < b.items_.size(); ++i) {
    // The operands are swapped because the leftover item belongs to b: for "1.0" against
    // "1.0-rc1", rc gives -1, and 0 <=> -1 makes a the greater.
    if (int c = compareToEmpty(b.items_[i]); c != 0) return 0 <=> c;
  }
  return std::strong_ordering::equal;
}

bool VersionInterval::contains(const Version& v) const noexcept {
  if (from) {
    auto c = *from <=> v;
    if (c > 0 || (c == 0 && !fromIncluded)) return false;
  }
  if (to) {
    auto c = v <=> *to;
    if (c > 0 || (c == 0 && !toIncluded)) return false;
  }
  return true;
}

// Equal bounds hold a version only when both are included, so "[17,17]" is valid and "(17,17)" is
// not.
bool VersionInterval::isValid() const noexcept {
  if (!from || !to) return true;
  auto c = *from <=> *to;
  return c < 0 || (c == 0 && fromIncluded && toIncluded);
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One interval "[a,b)", "(,b]", "[a]" starting at s[0]; its length, or 0.
std::size_t parseInterval(std::string_view s, VersionInterval& out) {
  // The caller has checked that s[0] is an opening bracket, so a successful length is at least 2
  // and 0 is free to mean failure. On failure out is left unchanged.
  std::size_t close = s.find_first_of("])");
  if (close == std::string_view::npos) return 0;
  std::string_view body = s.substr(1, close - 1);
  if (body.find_first_of("[](") != std::string_view::npos) return 0;
  bool openIncl = s[0] == '[', closeIncl = s[close] == ']';
  std::size_t comma = body.find(',');
  VersionInterval itv;
  if (comma == std::string_view::npos) {
    std::string_view v = trim(body);
    // A single version means exactly that one, so both brackets must be square: "[17]" passes and
    // "(17]" does not.
    if (!openIncl || !closeIncl || v.empty()) return 0;
    itv.from = itv.to = Version(v);
  } else {
    std::string_view a = trim(body.substr(0, comma)), b = trim(body.substr(comma + 1));
    // Only the first comma splits the body, so for "[1,2,3]" the second part is "2,3" and is
    // refused here.
    if (b.find(',') != std::string_view::npos) return 0;
    if (!a.empty()) itv.from = Version(a);
    if (!b.empty()) itv.to = Version(b);
  }
  itv.fromIncluded = openIncl;
  itv.toIncluded = closeIncl;
  if (!itv.isValid()) return 0;
  out = std::move(itv);
  return close + 1;
}

}  // namespace

std::optional<VersionConstraint> parseVersionConstraint(std::string_view text) {
  std::string_view s = trim(text);
  if (s.empty()) return std::nullopt;
  if (s == "latest.release" || s == "latest.integration" || s == "latest.stable") {
    return VersionConstraint{std::nullopt, VersionInterval::all()};
  }
  // Each interval overwrites the one before, but all must parse: "[1,2),[5,6)" gives [5,6), while
  // a broken piece anywhere refuses the whole text.
  if (s.front() == '[' || s.front() == '(') {
    VersionInterval last;
    while (true) {
      std::size_t n = parseInterval(s, last);
      if (n == 0) return std::nullopt;
      s = trim(s.substr(n));
      if (s.empty()) return VersionConstraint{std::nullopt, std::move(last)};
      if (s.front() != ',') return std::nullopt;
      s = trim(s.substr(1));
      if (s.empty() || (s.front() != '[' && s.front() != '(')) return std::nullopt;
    }
  }
  if (s.find_first_of("[](),") != std::string_view::npos) return std::nullopt;
  // "17.0+" and "17.0.+" both have the base 17.0 and give [17.0, 17.0.max]. That holds 17.0.2,
  // since max is above a number, but not 17.1, which is already higher at the second item.
  if (s.back() == '+') {
    std::string_view base = s.substr(0, s.size() - 1);
    if (!base.empty() && base.back() == '.') base.remove_suffix(1);
    if (base.empty()) return VersionConstraint{std::nullopt, VersionInterval::all()};
    VersionInterval itv{Version(base), Version(std::string(base) + ".max"), true, true};
    return VersionConstraint{std::nullopt, std::move(itv)};
  }
  return VersionConstraint{Version(s), VersionInterval::all()};
}

}  // namespace vantle::resolver
