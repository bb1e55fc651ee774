// The launcher's exit codes and the one conversion of a run's exit code into
// the process status.
#pragma once

#include <cstdint>

namespace vantle::launcher {

/// The run ended well; also what the test exit after the BSP check returns.
inline constexpr std::int32_t kExitSuccess = 0;
/// Every failure of the launcher itself (and any run code that a process
/// status cannot carry).
inline constexpr std::int32_t kExitFailure = 1;
/// The daemon's request to run again: the daemon side sends it, the launcher
/// reruns (at most `kMaxLauncherRetries` times) while it comes back.
inline constexpr std::int32_t kServerExitPleaseRetry = 101;
/// How many reruns one launcher makes before it gives up.
inline constexpr int kMaxLauncherRetries = 10;

/// The process status for a run's exit code: 0 to 255 pass unchanged, any
/// other code becomes 1, so that a code such as 256 cannot reach the shell
/// as a success (the status keeps only the low eight bits).
constexpr int toProcessStatus(std::int32_t code) noexcept {
  return code >= 0 && code <= 255 ? static_cast<int>(code) : kExitFailure;
}

}  // namespace vantle::launcher
