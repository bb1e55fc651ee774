// A value or a failure, for parsing steps that are documented to succeed or
// fail rather than to throw. Only the caller that must stop turns a failure
// into an exception (`orThrow`). The one result template: the named result
// types of the layers above (clivo::Result, the daemon's Result, grammo's
// Parsed) are built on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/error.h"

namespace vantle::base {

/// Why a parsing step failed: a message and, where the step reads input, the
/// index (in UTF-16 code units) at which it failed, else -1.
struct Failure {
  std::string message;
  std::int64_t index = -1;

  friend bool operator==(const Failure&, const Failure&) = default;
};

/// Either a value of type T or a failure of type E.
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT: implicit

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  /// The value; the caller has checked `ok()`.
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  /// The failure; the caller has checked `!ok()`.
  const E& failure() const& { return std::get<1>(state_); }
  E&& failure() && { return std::get<1>(std::move(state_)); }

  /// The value, or throws what `makeError(failure)` returns.
  template <typename MakeError>
  T orThrow(MakeError&& makeError) && {
    if (!ok()) throw std::forward<MakeError>(makeError)(std::get<1>(state_));
    return std::get<0>(std::move(state_));
  }

  /// The value, or throws `IllegalArgumentException` with the failure's message.
  T orThrow() && requires std::is_same_v<E, Failure> {
    if (!ok()) throw IllegalArgumentException(std::get<1>(state_).message);
    return std::get<0>(std::move(state_));
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, E> state_;
};

}  // namespace vantle::base
