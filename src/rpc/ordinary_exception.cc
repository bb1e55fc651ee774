/*
 * Sorts a failure by rethrowing it and letting the first matching handler answer, so
 * `base::Exception` has to stand before the wider `base::Error`.
 */
#include "rpc/ordinary_exception.h"

#include "base/error.h"
#include "daemonapi/non_fatal.h"

namespace vantle::rpc {

bool isOrdinaryException(const std::exception_ptr& e) noexcept {
  if (!api::daemon::internal::NonFatal::isNonFatal(e)) return false;
  try {
    std::rethrow_exception(e);
  } catch (const base::Exception&) {
    return true;
  } catch (const base::Error&) {
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace vantle::rpc
