// A failure as it crosses the daemon connection: the chain of its errors,
// outermost first, each with its class name, message and stack frames.
#pragma once

#include <exception>
#include <vector>

#include "daemonapi/exception_info.h"
#include "serial/typed/types.h"

namespace vantle::rpc {

struct RpcThrowable {
  /// The first element is the outermost error; each further one is the
  /// cause of the one before it.
  std::vector<api::daemon::ExceptionInfo> exceptions{};

  friend bool operator==(const RpcThrowable&, const RpcThrowable&) = default;

  /// The chain of an error raised here: one record per error of its cause
  /// chain, a rebuilt error giving back the record it carries.
  static RpcThrowable fromThrowable(const std::exception_ptr& error);

  /// {"exceptions":[..]} with the exception records' own form; the key is
  /// always written and required on reading, other keys ignored. Built
  /// once, then shared.
  static const quarlo::ReadWriter<RpcThrowable>& rw();
};

}  // namespace vantle::rpc
