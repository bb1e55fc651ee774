/*
 * Turns exception records back into throwable errors linked by their causes.
 */
#include "daemonapi/serialized_exception.h"

namespace vantle::api::daemon {

// The base is initialised first, so info.msg is copied before info is moved from; the body must
// therefore use info_.
SerializedException::SerializedException(ExceptionInfo info, std::exception_ptr cause)
    : base::Error("vantle.api.daemon.Result$SerializedException", info.msg, std::move(cause)),
      info_(std::move(info)) {
  setStack(info_.stack);
}

SerializedException SerializedException::from(const std::vector<ExceptionInfo>& causeChain) {
  if (causeChain.empty()) throw base::RuntimeException("causeChain must be non-empty");
  // Built from the innermost record out, each becoming the next one's cause.
  std::exception_ptr cause;
  // Stops before index 0, because the outermost error is returned by value, not as a pointer.
  for (std::size_t i = causeChain.size() - 1; i > 0; --i) {
    cause = std::make_exception_ptr(SerializedException(causeChain[i], cause));
  }
  return SerializedException(causeChain.front(), cause);
}

}  // namespace vantle::api::daemon
