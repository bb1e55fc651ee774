// The daemon's request to run an interactive command in the launcher, on the
// launcher's own standard streams.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantle::api::daemon {

/// What the daemon asks the launcher to run.
struct LauncherSubprocess {
  /// The command to run: program and arguments, variables to set, working
  /// directory (absolute path text), time limit in ms (-1: none), whether
  /// standard error goes into standard output, and whether the command
  /// starts from the launcher's environment with `env` on top.
  struct Config {
    std::vector<std::string> cmd{};
    std::map<std::string, std::string> env{};
    std::string cwd{};
    std::int64_t timeoutMillis = -1;
    bool mergeErrIntoOut = false;
    bool propagateEnv = true;

    friend bool operator==(const Config&, const Config&) = default;
  };
};

}  // namespace vantle::api::daemon
