/*
 * Builds the table of line-start offsets in one pass that carries a single character of memory.
 */
#include "pcomb/util.h"

namespace grammo::internal {

std::vector<std::int32_t> lineNumberLookup(std::string_view text) {
  std::vector<std::int32_t> starts{0};
  // V holds the previous character, or -1 right after a two-character break.
  int v = 0;
  const auto isBreak = [](int c) { return c == '\r' || c == '\n' || c == -1; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    // The second half of a CR LF or LF CR pair adds no start of its own; "a\n\r\nb" gives 0, 3, 4.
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
