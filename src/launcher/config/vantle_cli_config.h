// The launcher's whole command line as one record: 34 options and the
// leftover task words, parsed through clivo. The launcher acts on `bsp`,
// `bspInstall`, `useFileLocks` and `noDaemonEnabled` only; every other field
// is parsed and carried.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "argparse/record.h"
#include "argparse/values.h"
#include "base/lazy.h"
#include "daemonapi/result.h"
#include "fsproc/path.h"

namespace vantle::internal {

/// The parsed command line; fields in declaration order.
struct VantleCliConfig {
  clivo::Flag noDaemon;
  clivo::Flag showVersion;
  clivo::Flag ringBell;
  std::optional<bool> ticker;
  clivo::Flag debugLog;
  clivo::Flag keepGoing;
  std::map<std::string, std::string> extraSystemProperties;
  std::optional<std::string> threadCountRaw;
  std::vector<std::string> imports;
  clivo::Flag interactive;
  clivo::Flag help;
  clivo::Flag helpAdvanced;
  clivo::Flag watch;
  bool watchViaFsNotify = true;
  clivo::Leftover<std::string> leftoverArgs;
  std::optional<bool> color;
  std::optional<std::int32_t> metaLevel;
  clivo::Flag allowPositional;
  clivo::Flag bsp;
  clivo::Flag bspInstall;
  bool bspWatch = true;
  clivo::Flag noBuildLock;
  clivo::Flag noWaitForBuildLock;
  clivo::Flag offline;
  clivo::Flag noFilesystemChecker;
  clivo::Flag useFileLocks;
  clivo::Flag tabComplete;
  /// The home directory; its default is found on first read (it needs the
  /// account database, and the launcher never reads it).
  base::Deferred<fylo::Path> home = fylo::Path("/");
  clivo::Flag noServer;
  clivo::Flag silent;
  clivo::Flag disableCallgraph;
  clivo::Flag disablePrompt;
  std::optional<bool> enableTicker;
  clivo::Flag disableTicker;
  clivo::Flag replayLogs;

  /// How many of `interactive`, `noDaemon` and `noServer` are true (0 to 3).
  std::int32_t noDaemonEnabled() const;

  /// "VantleCliConfig(" and the 35 field values joined by "," and ")": a flag
  /// as Flag(true), an optional as Some(v) or None, a list as List(a,b), a
  /// map as Map(k -> v,...), the path as its text, the task words as
  /// Leftover(List(...)).
  std::string toString() const;

  friend bool operator==(const VantleCliConfig&, const VantleCliConfig&) = default;

  /// The record's companion: its two fixed texts, the parser and `parse`.
  struct Companion {
    /// "Vantle Build Tool, version " and the tool version.
    std::string customName;
    /// "\nUsage: vantle [options] task [task-options] [+ task ...]\n".
    std::string usageDoc;

    /// The one companion, made on first use.
    static const Companion& instance();
    /// The clivo description of the record, built once on first use.
    static const clivo::Record<VantleCliConfig, Companion>& parser();
    /// A success holding the record, or a failure whose `error` is clivo's
    /// rendered failure text (other fields at their defaults). Never throws
    /// for a command-line problem, never prints.
    static api::daemon::Result<VantleCliConfig> parse(const std::vector<std::string>& args);
    /// True when the first word, if any, cannot name an option. As the record
    /// has no positional option, `parse(args)` then succeeds with every word
    /// a task word and every other field at its default. Builds no parser;
    /// false says nothing (the word may still name no option).
    static bool takesNoOption(const std::vector<std::string>& args) noexcept;
  };
};

namespace detail {

/// The default of `--home`: `home()`, else `pwd()` when that throws, else
/// the root; only out-of-memory passes. The option is carried and never acted
/// on, so no failure to find a home directory may fail the whole parse (and
/// so hide --no-daemon, --bsp and --use-file-locks from the entry point).
fylo::Path homeOrFallback(const std::function<fylo::Path()>& home,
                          const std::function<fylo::Path()>& pwd);

}  // namespace detail

}  // namespace vantle::internal
