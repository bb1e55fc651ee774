// The catch-alls of the terminal-size query take exceptions only: errors that
// are not exceptions (a native library that does not link, a broken
// assertion) and fatal failures pass through them.
#pragma once

#include <exception>

namespace vantle::rpc {

/// Whether `e` is an ordinary exception: not fatal (out of memory, the
/// depth-limit error, thread cancellation), and not one of the system's errors
/// that are no exceptions (`base::Error` kinds outside `base::Exception`).
/// Failures from outside the system's hierarchy count as exceptions.
bool isOrdinaryException(const std::exception_ptr& e) noexcept;

}  // namespace vantle::rpc
