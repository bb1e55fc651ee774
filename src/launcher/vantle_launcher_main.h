// The launcher's entry point: it reads the few options that decide where the
// build runs, resolves the output directories, prints the BSP notice,
// provisions the daemon's class path, and then runs the build in a one-off
// JVM or drives runs on the daemon, rerunning while the daemon asks for it
// (exit code 101). Failures of the steps after the proxy set-up become a
// message on standard error and exit code 1; unexpected ones are also
// written with their trace to the launcher log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "daemonclient/vantle_server_launcher.h"
#include "fsproc/path.h"
#include "launcher/config/out_folder_mode.h"
#include "launcher/workspace_config.h"
#include "rpc/daemon_rpc_client.h"

namespace vantle::launcher {

/// Where the launcher's own messages go: the replacement error stream when
/// one is given, else the process's standard error, unbuffered.
class ErrorOutput {
 public:
  explicit ErrorOutput(const std::optional<DaemonRpc::Streams>& streams);
  /// Writes `text` as it is; a failure to write is thrown.
  void print(std::string_view text) const;
  /// Writes `text` and a line feed.
  void println(std::string_view text) const;

 private:
  std::shared_ptr<strevo::OutputStream> replacement_;
};

struct VantleLauncherMain {
  using Env = std::map<std::string, std::string>;

  /// The values of the daemon road.
  struct DaemonRoad {
    std::vector<std::string> words;
    constants::OutFolderMode mode = constants::OutFolderMode::Regular;
    std::string outDir;
    std::vector<fylo::Path> classPath;
    bool useFileLocks = false;
    WorkspaceConfig workspace = fylo::Path("/");
    Env effectiveEnv;
    std::vector<std::string> repositories;
    /// Writes the lines that the log holds back; called before each wait of
    /// the road and before its message of too many reruns. None: nothing.
    std::function<void()> flushLog{};
  };

  /// One run on the daemon; the seam through which tests replace the daemon.
  using RunOnce = std::function<std::int32_t(
      const VantleServerLauncher&, const fylo::Path& daemonDir,
      const std::optional<fylo::Path>& javaHome, const base::LogSink& log)>;

  /// The process entry over `args` (the words after the program name), the
  /// process environment and the working directory; returns the process
  /// status. A failure that `main0` lets pass is printed with its trace on
  /// standard error and gives 1.
  static int main(const std::vector<std::string>& args);

  /// The whole run; returns its exit code (any 32-bit value: the caller
  /// maps it to a process status). `streams` replaces standard error for
  /// the launcher's messages (the process's own when absent). Failures up
  /// to the proxy set-up pass to the caller; later ones are reported and
  /// give 1, apart from a failure to write the launcher log, which is
  /// thrown after the original failure has been printed.
  static std::int32_t main0(const std::vector<std::string>& args,
                            const std::optional<DaemonRpc::Streams>& streams, Env env,
                            const fylo::Path& workspace);

  /// The daemon road: JVM options, the Java home, the daemon directory's
  /// sandbox, then runs while the daemon answers 101, at most 10 reruns;
  /// after the last one "Max launcher retries exceeded (10), exiting" goes
  /// to `err`. Returns the last run's exit code.
  static std::int32_t runViaDaemon(DaemonRoad road, const ErrorOutput& err,
                                   const base::LogSink& log, const RunOnce& runOnce = realRun);

  /// The one-line BSP notice for the layout's two directory texts.
  static std::string bspInfoMessage(const std::string& outDir, const std::string& regularOutDir);
  /// Prints the BSP notice on `err`.
  static void logBspInfoMessage(const std::string& outDir, const std::string& regularOutDir,
                                const ErrorOutput& err);

  /// `VantleServerLauncher::run` itself.
  static std::int32_t realRun(const VantleServerLauncher& launcher, const fylo::Path& daemonDir,
                              const std::optional<fylo::Path>& javaHome, const base::LogSink& log);
};

}  // namespace vantle::launcher
