// Running a piece of code and capturing the failures the system can survive,
// so that a failed daemon request is answered with an error response instead
// of ending the launcher.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace vantle::api::daemon::internal {

/// The capture of survivable failures.
struct NonFatal {
  /// Whether `e` may be captured: everything but running out of memory, the
  /// depth-limit error and the unwinding that ends a cancelled thread.
  static bool isNonFatal(const std::exception_ptr& e) noexcept;

  /// Runs `body` once on the calling thread: its value, or the non-fatal
  /// error it raised. A fatal error passes through unchanged.
  template <class F, class T = std::decay_t<std::invoke_result_t<F&>>>
  static base::Result<T, std::exception_ptr> Try(F&& body) {  // NOLINT: the documented name
    static_assert(!std::is_same_v<T, std::exception_ptr>, "the value must differ from the error");
    try {
      return base::Result<T, std::exception_ptr>(body());
    } catch (...) {
      std::exception_ptr e = std::current_exception();
      if (!isNonFatal(e)) throw;
      return base::Result<T, std::exception_ptr>(std::move(e));
    }
  }
};

}  // namespace vantle::api::daemon::internal
