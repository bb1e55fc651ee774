// A parser of URI references by the generic syntax, strict about characters
// and escapes, tolerant like the platform's (an empty authority before a path
// is allowed, visible non-ASCII characters may appear unescaped).
#include "fsproc/uri.h"

#include <cstdint>

#include "base/error.h"
#include "base/text.h"

namespace fylo {

namespace {

// Each class is a separate bit, so a component's permitted set is an OR of classes and membership
// is a single AND. The classes overlap: '+' is in both kPathPunct and kSchemePunct.
enum CharClass : unsigned {
  kAlpha = 1,
  kDigit = 2,
  kMark = 4,          // - _ . ! ~ * ' ( )
  kPathPunct = 8,     // : @ & = + $ ,
  kSemicolon = 16,    // ;
  kSlash = 32,        // /
  kQuestion = 64,     // ?
  kBracket = 128,     // [ ]
  kSchemePunct = 256  // + - .
};

// Collects the bits of the classes that `c` belongs to. '%', '#', spaces and bytes from 0x80 up
// get 0, so no permitted set admits them; check() handles escapes and non-ASCII text in branches
// of their own.
unsigned classOf(unsigned char c) {
  unsigned k = 0;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) k |= kAlpha;
  if (c >= '0' && c <= '9') k |= kDigit;
  if (std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
    k |= kMark;
  }
  if (std::string_view(":@&=+$,").find(static_cast<char>(c)) != std::string_view::npos) {
    k |= kPathPunct;
  }
  if (c == ';') k |= kSemicolon;
  if (c == '/') k |= kSlash;
  if (c == '?') k |= kQuestion;
  if (c == '[' || c == ']') k |= kBracket;
  if (c == '+' || c == '-' || c == '.') k |= kSchemePunct;
  return c == 0 ? 0 : k;
}

constexpr unsigned kUnreserved = kAlpha | kDigit | kMark;
constexpr unsigned kPath = kUnreserved | kPathPunct | kSemicolon | kSlash;
constexpr unsigned kUric = kPath | kQuestion | kBracket;
// Brackets are admitted for IPv6 literals such as [::1]. The authority is checked by its
// characters alone and is not split into user, host and port.
constexpr unsigned kAuthority = kUnreserved | kPathPunct | kSemicolon | kBracket;
constexpr unsigned kScheme = kAlpha | kDigit | kSchemePunct;

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Visible characters outside ASCII may appear unescaped; spaces and controls
// of any script may not.
bool isVisibleNonAscii(char32_t cp) {
  if (cp <= 0x9F) return false;
  switch (cp) {
    case 0xA0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0x2028:
    case 0x2029:
      return false;
    default:
      return !(cp >= 0x2000 && cp <= 0x200A);
  }
}

// The length of the well-formed UTF-8 sequence at `pos`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  // A continuation byte (0x80 to 0xBF) cannot start a sequence and gives 0. A sequence cut off by
  // the end of the text gives 0 as well.
  const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (len == 0 || pos + len > s.size()) return 0;
  return vantle::base::findMalformedUtf8(s.substr(pos, len)) ? 0 : len;
}

}  // namespace

class UriParser {
 public:
  // `s_` is a view of the caller's text, which must outlive the parser; `uri_` gets its own copy.
  explicit UriParser(std::string_view s) : s_(s) { uri_.text_ = std::string(s); }

  Uri run() {
    const std::size_t n = s_.size();
    std::size_t p = 0;
    // The first delimiter decides whether there is a scheme: in "a/b:c" the slash comes first, so
    // the colon is an ordinary path character.
    const std::size_t colon = s_.find_first_of(":/?#");
    if (colon != std::string_view::npos && s_[colon] == ':') {
      if (colon == 0) fail("Expected scheme name", 0);
      if (!(classOf(static_cast<unsigned char>(s_[0])) & kAlpha)) {
        fail("Illegal character in scheme name", 0);
      }
      check(1, colon, kScheme, false, "scheme name");
      uri_.scheme_ = std::string(s_.substr(0, colon));
      p = colon + 1;
      if (p < n && s_[p] == '/') {
        p = hierarchical(p);
      } else {
        // Without a slash after the colon, everything up to '#' is one opaque part, '?' included.
        // It must not be empty: "a:#f" fails at index 2.
        const std::size_t q = scan(p, "#");
        if (q == p) fail("Expected scheme-specific part", p);
        check(p, q, kUric, true, "opaque part");
        uri_.opaque_ = true;
        p = q;
      }
    } else {
      p = hierarchical(0);
    }
    // Both branches leave `p` at a '#' or at the end of the text. A second '#' has no class, so it
    // is rejected inside the fragment.
    if (p < n && s_[p] == '#') {
      check(p + 1, n, kUric, true, "fragment");
      uri_.fragment_ = std::string(s_.substr(p + 1));
    }
    return std::move(uri_);
  }

 private:
  std::size_t scan(std::size_t from, std::string_view stops) const {
    const std::size_t q = s_.find_first_of(stops, from);
    return q == std::string_view::npos ? s_.size() : q;
  }

  std::size_t hierarchical(std::size_t p) {
    const std::size_t n = s_.size();
    if (p + 1 < n && s_[p] == '/' && s_[p + 1] == '/') {
      p += 2;
      const std::size_t q = scan(p, "/?#");
      if (q > p) {
        check(p, q, kAuthority, true, "authority");
        uri_.authority_ = std::string(s_.substr(p, q - p));
      } else if (q >= n) {
        fail("Expected authority", p);
      }
      p = q;
    }
    const std::size_t q = scan(p, "?#");
    // An empty path is still stored, as an empty string, so that an unset path_ remains the mark
    // of an opaque URI.
    check(p, q, kPath, true, "path");
    uri_.path_ = std::string(s_.substr(p, q - p));
    p = q;
    if (p < n && s_[p] == '?') {
      const std::size_t end = scan(p + 1, "#");
      check(p + 1, end, kUric, true, "query");
      uri_.query_ = std::string(s_.substr(p + 1, end - p - 1));
      p = end;
    }
    return p;
  }

  // Checks [from, to) against a character class; escapes and visible
  // non-ASCII characters are allowed where `escapes` is set.
  void check(std::size_t from, std::size_t to, unsigned allowed, bool escapes, const char* what) {
    std::size_t p = from;
    while (p < to) {
      const auto c = static_cast<unsigned char>(s_[p]);
      if (classOf(c) & allowed) {
        ++p;
      } else if (escapes && c == '%') {
        // The bound is the component's end, not the text's, so an escape cannot borrow characters
        // from the next component: the path in "/%2?a" fails at index 1.
        if (p + 3 > to || !isHex(s_[p + 1]) || !isHex(s_[p + 2])) {
          fail("Malformed escape pair", p);
        }
        p += 3;
      } else if (escapes && c >= 0x80 && sequenceLength(s_, p) > 0) {
        std::size_t next = p;
        if (!isVisibleNonAscii(vantle::base::nextCodePoint(s_, next))) {
          fail(std::string("Illegal character in ") + what, p);
        }
        p = next;
      } else {
        fail(std::string("Illegal character in ") + what, p);
      }
    }
  }

  // Offsets are counted in bytes while parsing and converted here: after a leading two-byte "é",
  // byte 2 is reported as index 1.
  [[noreturn]] void fail(const std::string& reason, std::size_t byteOffset) const {
    throw vantle::base::IllegalArgumentException(
        reason + " at index " + std::to_string(vantle::base::utf16IndexOf(s_, byteOffset)) + ": " +
        std::string(s_));
  }

  std::string_view s_;
  Uri uri_;
};

Uri Uri::parse(std::string_view text) { return UriParser(text).run(); }

}  // namespace fylo
