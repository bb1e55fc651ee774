#include "daemonapi/result.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace vantle::api::daemon {

namespace {

// The record of one error that is not a rebuilt one, its frames cut.
ExceptionInfo recordOf(const base::Error& e, const std::vector<base::StackFrame>& outerStack,
                       std::int32_t extraFrames) {
  std::vector<base::StackFrame> stack = cutOuterStack(e.stack(), outerStack, extraFrames);
  const std::string text = e.toString();
  const std::size_t colon = text.find(": ");
  if (colon == std::string::npos) return ExceptionInfo{e.typeName(), e.message(), std::move(stack)};
  return ExceptionInfo{text.substr(0, colon), text.substr(colon + 2), std::move(stack)};
}

// Errors from outside the system (the standard library's) have no cause and
// no frames; their type name is the C++ one.
std::string demangledName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return out;
}

// The record of `e`; `cause` receives the next error of the chain. A rebuilt
// error gives back its record unchanged.
ExceptionInfo recordOf(const std::exception_ptr& e, const std::vector<base::StackFrame>& outerStack,
                       std::int32_t extraFrames, std::exception_ptr& cause) {
  cause = nullptr;
  try {
    std::rethrow_exception(e);
  } catch (const SerializedException& s) {
    cause = s.cause();
    return s.info();
  } catch (const base::Error& err) {
    cause = err.cause();
    return recordOf(err, outerStack, extraFrames);
  } catch (const std::exception& other) {
    return ExceptionInfo{demangledName(typeid(other)), std::string(other.what()), {}};
  } catch (...) {
    return ExceptionInfo{"unknown error", std::nullopt, {}};
  }
}

}  // namespace

std::vector<base::StackFrame> cutOuterStack(const std::vector<base::StackFrame>& stack,
                                            const std::vector<base::StackFrame>& outerStack,
                                            std::int32_t extraFrames) {
  std::size_t common = 0;
  while (common < stack.size() && common < outerStack.size() &&
         stack[stack.size() - 1 - common] == outerStack[outerStack.size() - 1 - common]) {
    ++common;
  }
  std::int64_t drop = static_cast<std::int64_t>(common);
  if (common == outerStack.size()) drop += extraFrames;
  if (drop <= 0) return stack;
  if (drop >= static_cast<std::int64_t>(stack.size())) return {};
  return std::vector<base::StackFrame>(stack.begin(),
                                       stack.end() - static_cast<std::ptrdiff_t>(drop));
}

Failure Failure::fromException(std::exception_ptr e) { return fromException0(std::move(e), {}, 0); }

Failure Failure::fromException0(std::exception_ptr e,
                                const std::vector<base::StackFrame>& outerStack,
                                std::int32_t extraFrames) {
  // Causes are fixed when an error is made, so a chain cannot lead back to
  // an error already collected; it ends at the first error without a cause.
  Failure out;
  std::exception_ptr current = std::move(e);
  while (current) {
    std::exception_ptr cause;
    out.exception.push_back(recordOf(current, outerStack, extraFrames, cause));
    current = cause;
  }
  return out;
}

void Failure::get() const {
  std::string message = error + "\n";
  for (const ExceptionInfo& info : exception) {
    message += info.clsName + ": " + info.msg.value_or("null") + "\n";
    for (const base::StackFrame& frame : info.stack) message += "  " + frame.toString() + "\n";
  }
  throw base::RuntimeException(message);
}

bool operator==(const Failure& a, const Failure& b) {
  if (a.error != b.error || a.path != b.path || a.index != b.index || a.exception != b.exception ||
      a.tickerPrefix != b.tickerPrefix) {
    return false;
  }
  if (!a.next || !b.next) return !a.next && !b.next;
  return *a.next == *b.next;
}

}  // namespace vantle::api::daemon
