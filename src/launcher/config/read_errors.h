// Tracing of header-value reads: a failure while reading a value is raised as
// the serialization core's `TraceException` at the JSON path of the value,
// with the failure (a `quarlo::core::Abort` refusal, or the reader's own
// error) as its cause.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "base/error.h"
#include "serial/core/trace_visitor.h"
#include "serial/core/visitor.h"

namespace vantle::internal {

/// Runs `body`; a failure that is not yet traced is rethrown as a
/// `quarlo::core::TraceException` at `jsonPath`. Fatal errors pass unchanged.
template <typename F>
decltype(auto) tracedAt(const std::string& jsonPath, F&& body) {
  try {
    return body();
  } catch (const quarlo::core::TraceException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const base::DepthLimitError&) {
    throw;
  } catch (...) {
    throw quarlo::core::TraceException(jsonPath, std::current_exception());
  }
}

}  // namespace vantle::internal
