/*
 * Turns a field name into lower-case words joined by a separator, in one pass over its UTF-8 text.
 * `baseNameMapper` classes each character and compares it with the class of the one before to
 * decide whether a separator goes between them. `kebabCaseNameMapper` merely picks the separator,
 * and `literalize` hands its work to the base library.
 */
#include "argparse/util.h"

#include <cstdio>

#include "argparse/unicode_class.h"
#include "base/text.h"

namespace clivo {

namespace {

// The class of the previous character. Start and Other bring no separator, so "Foo" gives "foo"
// and "a_B" gives "a_b".
enum class State { Start, Lower, Upper, Digit, Other };

}  // namespace

std::optional<std::string> Util::baseNameMapper(const std::string& s, char sep) {
  std::string out;
  out.reserve(s.size() + 4);
  State state = State::Start;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    // An ASCII byte is its own unit; a supplementary character is two UTF-16
    // units, each of the last class.
    const auto byte = static_cast<unsigned char>(s[pos]);
    const char32_t unit = byte < 0x80
                              ? (++pos, char32_t{byte})
                              : vantle::base::firstUtf16Unit(vantle::base::nextCodePoint(s, pos));
    State next = State::Other;
    if (unicode::digitValue(unit) >= 0) {
      if (state == State::Lower || state == State::Upper) out += sep;
      next = State::Digit;
    } else if (unicode::isUpperCase(unit)) {
      // An upper-case letter after another gets no separator: readXMLFile gives read-xmlfile.
      if (state == State::Lower || state == State::Digit) out += sep;
      // The lower-cased letter is written here, so `continue` must skip the copy of the original
      // bytes below.
      vantle::base::appendCodePoint(out, unicode::toLowerCase(unit));
      state = State::Upper;
      continue;
    } else if (unicode::isLowerCase(unit)) {
      next = State::Lower;
    }
    if (pos - start == 1) {
      out.push_back(s[start]);
    } else {
      out.append(s, start, pos - start);
    }
    state = next;
  }
  return out;
}

std::optional<std::string> Util::kebabCaseNameMapper(const std::string& s) {
  return baseNameMapper(s, '-');
}

std::optional<std::string> Util::nullNameMapper(const std::string&) { return std::nullopt; }

std::string Util::literalize(std::string_view s) { return vantle::base::literalize(s); }

}  // namespace clivo
