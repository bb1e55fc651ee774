// Whole-process runs for the warm-run benchmark: a child started with its
// output discarded, timed from spawn to exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantle::bench {

struct ProcessRun {
  std::int64_t nanos = 0;  // wall time from spawn to reaped exit
  int status = -1;         // its exit code, or 128 + signal
};

/// Runs `argv` in `cwd` with standard input from /dev/null and standard
/// output and error discarded, and waits for it.
ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& cwd);
/// Starts `argv` in `cwd` in the background with its output into `log`;
/// returns its pid.
int startProcess(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& log);
/// A fresh directory under the temporary directory.
std::string makeTempDir();
/// Whether `path` names an executable file.
bool isExecutable(const std::string& path);

}  // namespace vantle::bench

namespace vantle::bench {

/// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();

}  // namespace vantle::bench
