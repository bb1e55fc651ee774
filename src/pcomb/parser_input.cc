/*
 * Cuts views out of a stored text and turns byte indices into line and column, using a line-start
 * table built on first need and shared by later calls.
 */
#include "pcomb/parser_input.h"

#include <algorithm>

#include "base/text.h"
#include "pcomb/util.h"

namespace grammo {

std::string_view IndexedParserInput::slice(std::int32_t from, std::int32_t until) const {
  const std::int32_t start = std::max(from, 0);
  const std::int32_t end = std::min(until, length());
  // Covers reversed and out-of-range bounds, and keeps `substr` from throwing when `start` lies
  // past the end.
  if (start >= end) return {};
  return std::string_view(data_).substr(static_cast<std::size_t>(start),
                                        static_cast<std::size_t>(end - start));
}

const std::vector<std::int32_t>& IndexedParserInput::lineStarts() const {
  if (!linesReady_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(lineMutex_);
    // Another thread may have built the table while this one waited for the lock.
    if (!linesReady_.load(std::memory_order_relaxed)) {
      lineStarts_ = internal::lineNumberLookup(data_);
      // Set after the table is written, so a reader that sees the flag without locking also sees
      // the finished table.
      linesReady_.store(true, std::memory_order_release);
    }
  }
  return lineStarts_;
}

std::string IndexedParserInput::prettyIndex(std::int32_t index) const {
  const std::vector<std::int32_t>& starts = lineStarts();
  const auto after = std::upper_bound(starts.begin(), starts.end(), index);
  const std::size_t line =
      after == starts.end()
          ? starts.size() - 1
          : static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - starts.begin() - 1, 0));
  const std::int32_t lineStart = starts[line];
  // Columns count UTF-16 units up to the end of the text, then one per index.
  std::int64_t column = index - lineStart;
  if (index > lineStart) {
    const std::int32_t textEnd = std::min(index, length());
    const std::string_view part = slice(lineStart, textEnd);
    column = static_cast<std::int64_t>(vantle::base::utf16Length(part)) + (index - textEnd);
  }
  return std::to_string(line + 1) + ":" + std::to_string(column + 1);
}

}  // namespace grammo
