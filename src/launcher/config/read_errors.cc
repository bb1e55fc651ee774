#include "launcher/config/read_errors.h"

namespace vantle::internal {

Abort::Abort(std::string message)
    : base::RuntimeException("quarlo.core.Abort", std::move(message), nullptr) {}

AbortException::AbortException(std::string clue, std::int64_t index, std::int64_t /*line*/,
                               std::int64_t /*column*/, std::exception_ptr cause)
    : base::RuntimeException("quarlo.core.AbortException",
                             clue + " at index " + std::to_string(index), cause),
      clue_(std::move(clue)),
      index_(index) {}

TraceException::TraceException(std::string jsonPath, std::exception_ptr cause)
    : base::RuntimeException("quarlo.core.TraceVisitor.TraceException", jsonPath, cause),
      jsonPath_(std::move(jsonPath)) {}

std::string pathIndex(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

std::string pathKey(const std::string& parent, const std::string& key) {
  std::string out = parent + "['";
  for (const char c : key) {
    if (c == '\'') out += '\\';
    out += c;
  }
  return out + "']";
}

}  // namespace vantle::internal
