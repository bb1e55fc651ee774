/*
 * Turns an error and its causes into lines of text, following causeOf from one captured exception
 * to the next.
 */
#include "base/error_chain.h"

#include "base/error.h"

namespace vantle::base {

namespace {

constexpr int kMaxChain = 1000;

std::string chainFrom(std::string text, std::exception_ptr cause) {
  text += '\n';
  // The limit counts causes, not the error itself, whose text is already in place. The walk also
  // ends at a null cause, which causeOf gives for anything that is not an Error.
  for (int depth = 0; cause && depth < kMaxChain; ++depth) {
    text += causedByText(cause);
    text += '\n';
    cause = causeOf(cause);
  }
  return text;
}

}  // namespace

std::exception_ptr causeOf(const std::exception_ptr& e) noexcept {
  if (!e) return nullptr;
  try {
    std::rethrow_exception(e);
  } catch (const Error& err) {
    return err.cause();
  } catch (...) {
    return nullptr;
  }
}

std::string causedByText(const std::exception_ptr& cause) {
  return std::string(kCausedBy) + errorText(cause);
}

std::string errorChainText(const std::exception& e) {
  const auto* err = dynamic_cast<const Error*>(&e);
  return chainFrom(errorText(e), err != nullptr ? err->cause() : nullptr);
}

std::string errorChainText(const std::exception_ptr& e) {
  if (!e) return "null\n";
  return chainFrom(errorText(e), causeOf(e));
}

}  // namespace vantle::base
