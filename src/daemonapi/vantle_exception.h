// The tool's user-facing error: its message is shown alone, without a stack
// trace, and it ends retrying at once.
#pragma once

#include <string>

#include "base/error.h"

namespace vantle::api::daemon {

/// A failure whose message is meant for the user as is. It carries the
/// message and nothing else: no cause.
class VantleException : public base::RuntimeException {
 public:
  explicit VantleException(std::string message);
};

}  // namespace vantle::api::daemon
