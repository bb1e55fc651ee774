#include "pcomb/util.h"

#include <cstdio>

#include "base/text.h"

namespace grammo::internal {

namespace {

void appendHexEscape(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xFFFFu);
  out += buf;
}

}  // namespace

std::string literalize(std::string_view text, bool unicode) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = vantle::base::nextCodePoint(text, pos);
    switch (cp) {
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp < 32) {
      appendHexEscape(out, static_cast<unsigned>(cp));
    } else if (unicode && cp >= 127) {
      if (cp > 0xFFFF) {  // two UTF-16 units, each escaped
        const char32_t v = cp - 0x10000;
        appendHexEscape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
        appendHexEscape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      } else {
        appendHexEscape(out, static_cast<unsigned>(cp));
      }
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

std::vector<std::int32_t> lineNumberLookup(std::string_view text) {
  std::vector<std::int32_t> starts{0};
  // V holds the previous character, or -1 right after a two-character break.
  int v = 0;
  const auto isBreak = [](int c) { return c == '\r' || c == '\n' || c == -1; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    if ((c == '\r' && v == '\n') || (c == '\n' && v == '\r')) {
      v = -1;
    } else {
      if (isBreak(v)) starts.push_back(static_cast<std::int32_t>(i));
      v = c;
    }
  }
  if (isBreak(v)) starts.push_back(static_cast<std::int32_t>(text.size()));
  return starts;
}

}  // namespace grammo::internal
