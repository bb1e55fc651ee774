// The outcome of each stage of a parse: a success with its value, or one of
// three failures with what the renderer needs to explain it. A failure
// carries no value, so one failure serves as the result of any stage.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "argparse/arg_sig.h"
#include "base/result.h"

namespace clivo {

/// Why one option's value was not obtained.
struct ParamError {
  /// The reader refused `tokens` with `errMsg`.
  struct Failed {
    ArgSig arg;
    Words tokens;
    std::string errMsg;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  /// The reader raised `ex` while reading `tokens`.
  struct Exception {
    ArgSig arg;
    Words tokens;
    std::exception_ptr ex;
    friend bool operator==(const Exception&, const Exception&) = default;
  };
  /// The default function raised `ex`.
  struct DefaultFailed {
    ArgSig arg;
    std::exception_ptr ex;
    friend bool operator==(const DefaultFailed&, const DefaultFailed&) = default;
  };

  std::variant<Failed, Exception, DefaultFailed> value;

  friend bool operator==(const ParamError&, const ParamError&) = default;
  /// "Failed(...)", "Exception(...)" or "DefaultFailed(...)", for diagnostics.
  std::string toString() const;
};

/// The failures of a parse stage; exception objects compare by identity.
struct Failure {
  /// An error raised while the record was built.
  struct Exception {
    std::exception_ptr t;
    friend bool operator==(const Exception&, const Exception&) = default;
  };
  /// Reading failed for the listed options, in field order.
  struct InvalidArguments {
    std::vector<ParamError> values;
    friend bool operator==(const InvalidArguments&, const InvalidArguments&) = default;
  };
  /// The words do not fit the descriptions.
  struct MismatchedArguments {
    std::vector<ArgSig> missing;
    Words unknown;
    std::vector<std::pair<ArgSig, Words>> duplicate;
    std::optional<ArgSig> incomplete;
    friend bool operator==(const MismatchedArguments&, const MismatchedArguments&) = default;
  };

  std::variant<Exception, InvalidArguments, MismatchedArguments> value;

  friend bool operator==(const Failure&, const Failure&) = default;
  /// "Exception(...)", "InvalidArguments(...)" or "MismatchedArguments(...)".
  std::string toString() const;
};

/// A success holding a T, or a `Failure` (base's result with the parse
/// stages' failure).
template <typename T>
class [[nodiscard]] Result {
 public:
  static Result success(T value) { return Result(State(std::move(value))); }
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT: implicit

  bool isSuccess() const noexcept { return state_.ok(); }
  /// The value; the caller has checked `isSuccess()`.
  const T& value() const& { return state_.value(); }
  T&& value() && { return std::move(state_).value(); }
  /// The failure; the caller has checked `!isSuccess()`.
  const Failure& failure() const& { return state_.failure(); }
  Failure&& failure() && { return std::move(state_).failure(); }

  /// On a success the result of `f` on the value; a failure passes on
  /// unchanged and `f` is not called.
  template <typename F>
  auto flatMap(F&& f) && -> decltype(f(std::declval<T>())) {
    if (!isSuccess()) return std::move(state_).failure();
    return f(std::move(state_).value());
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  using State = vantle::base::Result<T, Failure>;
  explicit Result(State state) : state_(std::move(state)) {}

  State state_;
};

}  // namespace clivo
