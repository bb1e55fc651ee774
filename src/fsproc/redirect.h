// Where a child's standard streams come from and go to: `ProcessInput` for
// standard input and `ProcessOutput` for standard output and error, each a
// closed choice of members (pipe, inherited stream, raw inherited stream,
// file, and the members whose pump task feeds or drains the stream).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/scoped_setting.h"
#include "fsproc/child_process.h"
#include "fsproc/path.h"
#include "fsproc/source.h"
#include "fsproc/stream.h"

namespace fylo {

class ProcessInput;
class ProcessOutput;

/// The work a pump thread does for one stream.
using PumpTask = std::function<void()>;
/// Gives the child's standard-input sink when a pump task asks for it.
using SinkProvider = std::function<strevo::OutputStream&()>;
/// Gives the child's output source when a pump task asks for it.
using SourceProvider = std::function<strevo::InputStream&()>;

/// A pipe between parent and child, used by the caller itself.
struct Pipe {
  friend bool operator==(Pipe, Pipe) noexcept { return true; }
};

/// The parent's stream of the same number, or, when spawning, the stream's
/// scoped target (initially `Inherit` itself, which inherits).
struct Inherit {
  static const vantle::base::ScopedSetting<ProcessInput>& in();
  static const vantle::base::ScopedSetting<ProcessOutput>& out();
  static const vantle::base::ScopedSetting<ProcessOutput>& err();
  friend bool operator==(Inherit, Inherit) noexcept { return true; }
};

/// The parent's own stream of the same number; never replaced.
struct InheritRaw {
  friend bool operator==(InheritRaw, InheritRaw) noexcept { return true; }
};

/// Standard input read from the file `p`, or output written to it (created
/// when missing, its previous content discarded).
struct PathRedirect {
  Path p;
  friend bool operator==(const PathRedirect&, const PathRedirect&) = default;
};

/// Where a child's standard input comes from.
class ProcessInput {
 public:
  /// Writes `r` into the child's standard input, then closes it.
  struct SourceInput {
    Source r;
    /// The same source value (copies of a source share it).
    friend bool operator==(const SourceInput& a, const SourceInput& b) noexcept {
      return &a.r.writable() == &b.r.writable();
    }
  };
  using Value = std::variant<Pipe, Inherit, InheritRaw, PathRedirect, SourceInput>;

  ProcessInput(Pipe v) : value_(v) {}                     // NOLINT: implicit
  ProcessInput(Inherit v) : value_(v) {}                  // NOLINT
  ProcessInput(InheritRaw v) : value_(v) {}               // NOLINT
  ProcessInput(PathRedirect v) : value_(std::move(v)) {}  // NOLINT
  ProcessInput(SourceInput v) : value_(std::move(v)) {}   // NOLINT

  /// A `SourceInput` of `value` converted into a source by `conversion`.
  template <typename T, typename F>
  static ProcessInput makeSourceInput(T&& value, F&& conversion) {
    return SourceInput{Source(std::forward<F>(conversion)(std::forward<T>(value)))};
  }

  const Value& value() const noexcept { return value_; }
  /// The pump task feeding the child's input through `stdin`, if any.
  std::optional<PumpTask> processInput(SinkProvider stdin) const;
  /// The platform redirect for the child's standard input.
  PlatformRedirect redirectFrom() const;

  friend bool operator==(const ProcessInput&, const ProcessInput&) = default;

 private:
  Value value_;
};

/// Where a child's standard output or standard error goes.
class ProcessOutput {
 public:
  using BytesFunction = std::function<void(const std::uint8_t* buffer, std::int32_t count)>;
  using LineFunction = std::function<void(const std::string& line)>;

  /// Calls `f` with every block read (one 8192-byte buffer, reused: `f`
  /// copies what it keeps); closes the stream at its end.
  struct ReadBytes {
    std::shared_ptr<const BytesFunction> f;
    explicit ReadBytes(BytesFunction fn)
        : f(std::make_shared<const BytesFunction>(std::move(fn))) {}
    /// The same function value (copies share it).
    friend bool operator==(const ReadBytes&, const ReadBytes&) = default;
  };
  /// Calls `f` with every line read, decoded as UTF-8 (malformed input
  /// becomes U+FFFD); a line ends at "\n", "\r" or "\r\n".
  struct Readlines {
    std::shared_ptr<const LineFunction> f;
    explicit Readlines(LineFunction fn) : f(std::make_shared<const LineFunction>(std::move(fn))) {}
    friend bool operator==(const Readlines&, const Readlines&) = default;
  };
  using Value = std::variant<Pipe, Inherit, InheritRaw, PathRedirect, ReadBytes, Readlines>;

  ProcessOutput(Pipe v) : value_(v) {}                     // NOLINT: implicit
  ProcessOutput(Inherit v) : value_(v) {}                  // NOLINT
  ProcessOutput(InheritRaw v) : value_(v) {}               // NOLINT
  ProcessOutput(PathRedirect v) : value_(std::move(v)) {}  // NOLINT
  ProcessOutput(ReadBytes v) : value_(std::move(v)) {}     // NOLINT
  ProcessOutput(Readlines v) : value_(std::move(v)) {}     // NOLINT
  /// A path stands for `PathRedirect` of it.
  ProcessOutput(Path p) : value_(PathRedirect{std::move(p)}) {}  // NOLINT

  static ProcessOutput makePathRedirect(Path p) { return PathRedirect{std::move(p)}; }

  const Value& value() const noexcept { return value_; }
  /// The pump task draining the child's stream through `out`, if any.
  std::optional<PumpTask> processOutput(SourceProvider out) const;
  /// The platform redirect for the child's stream.
  PlatformRedirect redirectTo() const;

  friend bool operator==(const ProcessOutput&, const ProcessOutput&) = default;

 private:
  Value value_;
};

}  // namespace fylo
