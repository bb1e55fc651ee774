/*
 * Extends a JSON path by one bracketed step, an index or a quoted key: "$" and 2 give "$[2]".
 */
#include "launcher/config/read_errors.h"

namespace vantle::internal {

std::string pathIndex(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

std::string pathKey(const std::string& parent, const std::string& key) {
  return parent + "[" + quarlo::core::trace_detail::quoteKey(key) + "]";
}

}  // namespace vantle::internal
