// The tool's user-facing error: its message is shown alone, without a stack
// trace, and it ends retrying at once.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "base/error.h"

namespace vantle::api::daemon {

/// A failure whose message is meant for the user as is.
class VantleException : public base::RuntimeException {
 public:
  explicit VantleException(std::string message, std::exception_ptr cause = nullptr);
};

}  // namespace vantle::api::daemon
