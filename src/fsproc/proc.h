// Commands (`proc`): ordered argument chunks, run with `call` (wait, gather
// piped output, give a `CommandResult`) or `spawn` (return a running
// `SubProcess` at once), with the options of both.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/scoped_setting.h"
#include "fsproc/command_result.h"
#include "fsproc/path.h"
#include "fsproc/redirect.h"
#include "fsproc/sub_process.h"

namespace fylo {

/// One chunk of a command: argument strings passed on unchanged (no
/// splitting, quoting or expansion).
struct Shellable {
  std::vector<std::string> value;

  /// One text is exactly one argument.
  Shellable(std::string s) : value{std::move(s)} {}    // NOLINT: implicit
  Shellable(const char* s) : value{std::string(s)} {}  // NOLINT
  /// A collection: the arguments of each item's chunk, in order.
  template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, Shellable> &&
      (!std::convertible_to<const R&, std::string>)Shellable(const R& items) {  // NOLINT
    for (auto&& item : items) {
      Shellable chunk(item);
      value.insert(value.end(), chunk.value.begin(), chunk.value.end());
    }
  }
  /// A collection whose items `conversion` turns into chunks.
  template <std::ranges::input_range R, typename F>
  static Shellable IterableShellable(const R& items, F conversion) {
    Shellable result(std::vector<std::string>{});
    for (auto&& item : items) {
      const Shellable chunk = conversion(item);
      result.value.insert(result.value.end(), chunk.value.begin(), chunk.value.end());
    }
    return result;
  }

  friend bool operator==(const Shellable&, const Shellable&) = default;
};

/// Changes to a child's base environment: a value sets the variable, an
/// absent value removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

/// The options of `proc::spawn`.
struct SpawnOptions {
  std::optional<Path> cwd;        // absent: the scoped working directory `pwd()`
  std::optional<EnvChanges> env;  // applied over the base environment
  ProcessInput stdin = Pipe{};
  ProcessOutput stdout = Pipe{};
  ProcessOutput stderr = Inherit{};
  bool mergeErrIntoOut = false;            // standard error goes where standard output goes
  bool propagateEnv = true;                // false: start from an empty environment
  std::int64_t shutdownGracePeriod = 100;  // ms, for the exit hook and `destroy()`
  bool destroyOnExit = true;               // end the child if the parent exits first
  vantle::base::LogSink log;               // reports of failed pump threads; empty: standard error
};

/// The options of `proc::call`.
struct CallOptions {
  std::optional<Path> cwd;
  std::optional<EnvChanges> env;
  ProcessInput stdin = Inherit{};
  ProcessOutput stdout = Pipe{};
  ProcessOutput stderr = Inherit{};
  bool mergeErrIntoOut = false;
  std::int64_t timeout = -1;  // ms; -1: no limit
  bool check = true;          // raise SubprocessException for a non-zero exit code
  bool propagateEnv = true;
  std::int64_t shutdownGracePeriod = 100;  // also the grace of the time-out
  bool destroyOnExit = true;
  vantle::base::LogSink log;  // as for spawn
};

/// A command: the argument chunks in the order given.
class proc {  // NOLINT: the documented name
 public:
  template <typename... C>
  explicit proc(C&&... chunks) : command_{Shellable(std::forward<C>(chunks))...} {}
  explicit proc(std::vector<Shellable> command) : command_(std::move(command)) {}

  const std::vector<Shellable>& command() const noexcept { return command_; }
  /// The argument vector: every chunk's arguments, in order.
  std::vector<std::string> commandChunks() const;

  /// Starts the child and returns it once its pump threads run. Throws
  /// `IOException` "Cannot run program "P" (in directory "D"): REASON"
  /// when it cannot start, and what the spawn hook throws.
  SubProcess spawn(const SpawnOptions& options = {}) const;

  /// Starts the child, waits for it within `timeout` (ending it after a
  /// time-out), gathers its piped output and returns the result; with
  /// `check`, a non-zero exit code raises `SubprocessException` instead.
  /// Fails as `spawn` does.
  CommandResult call(const CallOptions& options = {}) const;

  friend bool operator==(const proc&, const proc&) = default;

 private:
  std::vector<Shellable> command_;
};

/// The building of a child's description, and the spawn hook.
struct ProcessOps {
  /// Called with the working directory of every child being spawned,
  /// before it starts. Initially does nothing.
  static const vantle::base::ScopedSetting<std::function<void(const Path&)>>& spawnHook();

  /// The description of a child of `command` with already resolved
  /// redirects: the base environment (the parent's, or `SubProcess::env()`;
  /// none without propagateEnv) with `env` applied, the directory, the
  /// redirects and the merge flag. Calls the spawn hook.
  static ProcessDescription buildProcess(const std::vector<std::string>& command,
                                         const SpawnOptions& resolved);
};

}  // namespace fylo
