// One error of a cause chain as plain data, so that the chain can cross to
// another process as JSON and be rebuilt there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantle::api::daemon {

/// One error of a chain: its full type name, its message (absent when it had
/// none) and its stack frames, innermost call first.
struct ExceptionInfo {
  std::string clsName{};
  std::optional<std::string> msg{};
  std::vector<base::StackFrame> stack{};

  friend bool operator==(const ExceptionInfo&, const ExceptionInfo&) = default;
};

}  // namespace vantle::api::daemon
