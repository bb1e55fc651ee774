// The failures of reading header values: a reader's refusal of a value, the
// refusal with the input position of the node that was refused, and a failure
// traced to the JSON path of the value being read.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "base/error.h"

namespace vantle::internal {

/// A reader's refusal of a value, with a message only ("expected string got
/// dictionary").
class Abort : public base::RuntimeException {
 public:
  explicit Abort(std::string message);
};

/// A refusal with its position: message "CLUE at index N".
class AbortException : public base::RuntimeException {
 public:
  AbortException(std::string clue, std::int64_t index, std::int64_t line, std::int64_t column,
                 std::exception_ptr cause);
  const std::string& clue() const noexcept { return clue_; }
  std::int64_t index() const noexcept { return index_; }

 private:
  std::string clue_;
  std::int64_t index_;
};

/// A failure while reading the value at a JSON path ("$", "$[1]", "$['k']");
/// its message is the path and its cause the failure itself.
class TraceException : public base::RuntimeException {
 public:
  TraceException(std::string jsonPath, std::exception_ptr cause);
  const std::string& jsonPath() const noexcept { return jsonPath_; }

 private:
  std::string jsonPath_;
};

/// Runs `body`; a failure that is not yet traced is rethrown as a
/// `TraceException` at `jsonPath`. Fatal errors pass unchanged.
template <typename F>
decltype(auto) tracedAt(const std::string& jsonPath, F&& body) {
  try {
    return body();
  } catch (const TraceException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const base::DepthLimitError&) {
    throw;
  } catch (...) {
    throw TraceException(jsonPath, std::current_exception());
  }
}

/// A JSON path extended by an array index or an object key (a single quote in
/// the key written as a backslash and a quote).
std::string pathIndex(const std::string& parent, std::size_t index);
std::string pathKey(const std::string& parent, const std::string& key);

}  // namespace vantle::internal
