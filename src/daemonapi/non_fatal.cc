#include "daemonapi/non_fatal.h"

#include <cxxabi.h>

#include "base/error.h"

namespace vantle::api::daemon::internal {

bool NonFatal::isNonFatal(const std::exception_ptr& e) noexcept {
  if (!e || base::isFatal(e)) return false;
  try {
    std::rethrow_exception(e);
  } catch (abi::__forced_unwind&) {
    // Thread cancellation unwinds with this; swallowing it aborts the process.
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace vantle::api::daemon::internal
