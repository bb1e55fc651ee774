// An error rebuilt from exception records: what the other side of the daemon
// connection raised, raised again here with the same messages and frames.
#pragma once

#include <exception>
#include <vector>

#include "base/error.h"
#include "daemonapi/exception_info.h"

namespace vantle::api::daemon {

/// An error made from one record. It derives from the root error type
/// directly, so handlers of the exception kind let it pass. Its message is
/// `info().msg`, its frames `info().stack`; its text form names its own type,
/// "vantle.api.daemon.Result$SerializedException", not `info().clsName`.
class SerializedException : public base::Error {
 public:
  explicit SerializedException(ExceptionInfo info, std::exception_ptr cause = nullptr);

  /// The record this error was made from.
  const ExceptionInfo& info() const noexcept { return info_; }

  /// The outermost error of the chain rebuilt from `causeChain` (outermost
  /// record first): each record's error has the next record's as its cause,
  /// the last none. Throws `RuntimeException` "causeChain must be non-empty"
  /// for an empty list.
  static SerializedException from(const std::vector<ExceptionInfo>& causeChain);

 private:
  ExceptionInfo info_;
};

}  // namespace vantle::api::daemon
