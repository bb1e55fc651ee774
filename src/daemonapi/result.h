// The outcome of a fallible step shared with the daemon: a success with its
// value, or a failure with an error text and optional diagnostics (the file
// concerned, a position in it, the chain of errors behind it as records, a
// ticker prefix and a further failure).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "daemonapi/exception_info.h"
#include "daemonapi/serialized_exception.h"
#include "fsproc/platform_path.h"

namespace vantle::api::daemon {

/// The failure variant. Its fields, in declaration order, with their
/// defaults; `next` is shared and compared by value.
struct Failure {
  using ExceptionInfo = daemon::ExceptionInfo;

  std::string error{};
  std::optional<fylo::PlatformPath> path{};
  std::int32_t index = -1;
  std::vector<ExceptionInfo> exception{};
  std::string tickerPrefix{};
  std::shared_ptr<const Failure> next{};

  /// Always throws a plain `RuntimeException` whose message is `error`, a line
  /// feed, then per record "clsName: msg" (an absent msg as null) and a line
  /// feed, then two blanks, the text form and a line feed per frame.
  [[noreturn]] void get() const;

  /// `fromException0(e, {}, 0)`.
  static Failure fromException(std::exception_ptr e);
  /// A failure with an empty `error`, the other fields at their defaults and
  /// `exception` the records of e's chain, outermost first: a rebuilt error
  /// gives back its record; any other error its text form split at the first
  /// ": " (else its type name and message) and its frames, less the tail it
  /// shares with `outerStack` (and `extraFrames` more when that whole outer
  /// stack is shared). Never throws of its own.
  static Failure fromException0(std::exception_ptr e,
                                const std::vector<base::StackFrame>& outerStack,
                                std::int32_t extraFrames);

  friend bool operator==(const Failure& a, const Failure& b);
};

/// `stack` less the frames it shares at its end with `outerStack`; when the
/// whole of `outerStack` is shared, `extraFrames` frames more go too.
std::vector<base::StackFrame> cutOuterStack(const std::vector<base::StackFrame>& stack,
                                            const std::vector<base::StackFrame>& outerStack,
                                            std::int32_t extraFrames);

/// The success variant.
template <class T>
struct Success {
  T value;
  friend bool operator==(const Success&, const Success&) = default;
};

/// A success or a failure.
template <class T>
class Result {
 public:
  using Success = daemon::Success<T>;
  using Failure = daemon::Failure;
  using SerializedException = daemon::SerializedException;

  Result(Success s) : state_(std::move(s)) {}  // NOLINT: implicit, like base's result
  Result(Failure f) : state_(std::move(f)) {}  // NOLINT: implicit, like base's result

  /// A failure of the left text (other fields at their defaults), or a
  /// success of the value.
  static Result fromEither(base::Result<T, std::string> either) {
    if (either.ok()) return Success{std::move(either).value()};
    return Failure{.error = either.failure()};
  }

  bool isSuccess() const noexcept { return state_.ok(); }
  /// The success; the caller has checked `isSuccess()`.
  const Success& success() const { return state_.value(); }
  /// The failure; the caller has checked `!isSuccess()`.
  const Failure& failure() const { return state_.failure(); }

  /// The value; a failure throws as `Failure::get` does.
  const T& get() const {
    if (!isSuccess()) failure().get();
    return success().value;
  }
  /// The value, or nothing for a failure.
  std::optional<T> toOption() const {
    if (!isSuccess()) return std::nullopt;
    return success().value;
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  base::Result<Success, Failure> state_;
};

}  // namespace vantle::api::daemon
