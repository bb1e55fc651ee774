#include "argparse/util.h"

#include <cstdio>

#include "argparse/unicode_class.h"
#include "base/text.h"

namespace clivo {

namespace {

enum class State { Start, Lower, Upper, Digit, Other };

}  // namespace

std::optional<std::string> Util::baseNameMapper(const std::string& s, char sep) {
  std::string out;
  out.reserve(s.size() + 4);
  State state = State::Start;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t cp = vantle::base::nextCodePoint(s, pos);
    // A supplementary character is two UTF-16 units, each of the last class.
    const char32_t unit = vantle::base::firstUtf16Unit(cp);
    if (unicode::digitValue(unit) >= 0) {
      if (state == State::Lower || state == State::Upper) out += sep;
      out.append(s, start, pos - start);
      state = State::Digit;
    } else if (unicode::isUpperCase(unit)) {
      if (state == State::Lower || state == State::Digit) out += sep;
      vantle::base::appendCodePoint(out, unicode::toLowerCase(unit));
      state = State::Upper;
    } else if (unicode::isLowerCase(unit)) {
      out.append(s, start, pos - start);
      state = State::Lower;
    } else {
      out.append(s, start, pos - start);
      state = State::Other;
    }
  }
  return out;
}

std::optional<std::string> Util::kebabCaseNameMapper(const std::string& s) {
  return baseNameMapper(s, '-');
}

std::optional<std::string> Util::nullNameMapper(const std::string&) { return std::nullopt; }

std::string Util::literalize(std::string_view s) { return vantle::base::literalize(s); }

}  // namespace clivo
