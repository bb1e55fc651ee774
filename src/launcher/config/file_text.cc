/*
 * Splits text into lines at "\n", "\r\n" or "\r", and reads UTF-8 files as lines on top of that.
 */
#include "launcher/config/file_text.h"

#include "base/text.h"

namespace vantle::internal {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the "\n" of a pair, so that "a\r\nb" gives "a" and "b" with no empty line between
    // them.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> readFileLines(const std::string& path) {
  // Decoding comes first, so malformed bytes throw before any line is made.
  return splitLines(base::decodeUtf8Strict(readFileBytes(path)));
}

}  // namespace vantle::internal
