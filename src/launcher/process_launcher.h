// The launcher's questions about its configuration (the values of a
// configuration key, the JVM options that identify a daemon, the Java home,
// the JVM major version) and the child JVMs it starts: the daemon, which is
// left running, and the one-off build of a run without daemon, which is
// waited for. The configuration files are read through a `WorkspaceConfig`:
// a run passes its own, so that each file is read once; a bare workspace
// path reads them anew.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fsproc/path.h"
#include "fsproc/proc.h"
#include "fsproc/redirect.h"
#include "fsproc/sub_process.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/out_folder_mode.h"
#include "launcher/workspace_config.h"

namespace vantle::launcher {

/// What both kinds of child JVM are launched with.
struct LaunchSettings {
  constants::OutFolderMode mode = constants::OutFolderMode::Regular;
  std::vector<fylo::Path> classPath;
  bool useFileLocks = false;
  WorkspaceConfig workspace = fylo::Path("/");
  /// The effective environment of the output layout: the source of
  /// JAVA_OPTS, JDK_JAVA_OPTIONS, VANTLE_EXECUTABLE_PATH and VANTLE_OUTPUT_DIR.
  constants::VarMap env;
  std::vector<std::string> repositories;
};

struct VantleProcessLauncher {
  using Env = constants::VarMap;

  inline static const std::string kDaemonMainClass = "vantle.daemon.VantleDaemonMain";
  inline static const std::string kNoDaemonMainClass = "vantle.daemon.VantleNoDaemonMain";
  inline static const std::string kBspMainClass = "vantle.daemon.VantleBspMain";

  // --- Configuration lookup ------------------------------------------------

  /// The values of configuration key `key`: the lines of `.KEY` in the
  /// workspace if it exists, else of `.config/KEY`, else the key in the
  /// header of `build.vantle.yaml` or else `build.vantle`, else none. An
  /// existing options file wins even when it yields no value. Values are
  /// interpolated; a missing variable throws `IllegalArgumentException`, a
  /// header that does not parse `VantleException`, and read failures their
  /// file errors.
  static std::vector<std::string> loadVantleConfig(const std::string& key,
                                                   const WorkspaceConfig& workspace);
  /// The values of `key` in a build header (one text or a list of texts),
  /// each interpolated with `vars`, in the order written; none when absent.
  static std::vector<std::string> parseConfigFromHeader(const std::string& headerText,
                                                        const std::string& key,
                                                        const constants::VarMap& vars);
  /// The JVM options that identify a daemon: the `vantle-jvm-opts` values,
  /// then the shell words of JAVA_OPTS and of JDK_JAVA_OPTIONS in `env`
  /// (missing = none). Text that does not split throws
  /// `IllegalArgumentException` "Failed to parse shell args: ...".
  static std::vector<std::string> computeJvmOpts(const WorkspaceConfig& workspace, const Env& env);
  /// The configured JVM id: the first `vantle-jvm-version` value, else the
  /// build's default.
  static std::string jvmId(const WorkspaceConfig& workspace);
  /// The Java home: nothing for the id "system", else the JDK provisioned
  /// for the id (memoised under the regular output directory of `env`).
  /// Provisioning failures pass unchanged.
  static std::optional<fylo::Path> javaHome(const Env& env, const WorkspaceConfig& workspace,
                                            const std::vector<std::string>& repositories);
  /// "java" for the system JVM, else HOME/bin/java ("java.exe" on Windows).
  static std::string javaExe(const Env& env, const WorkspaceConfig& workspace,
                             const std::vector<std::string>& repositories);
  /// Whether the platform's os.name starts with "Windows".
  static bool isWin();
  /// The major version of the configured JVM id: the first "."-piece of its
  /// last ":"-piece read as a decimal number; nothing for "system" or an id
  /// that holds no number there. Never fails on a malformed id.
  static std::optional<std::int32_t> resolvedJvmMajor(const WorkspaceConfig& workspace);
  /// The major version of one JVM id, as `resolvedJvmMajor` reads it.
  static std::optional<std::int32_t> jvmMajorOf(const std::string& id);
  /// VANTLE_SERVER_TIMEOUT_MILLIS of the process environment, unchanged.
  static std::optional<std::string> vantleServerTimeout();

  // --- Child JVMs ----------------------------------------------------------

  /// The start of every child's command line: the `java` executable, the
  /// -D options of the launcher's VANTLE_* properties and of the server
  /// time-out, the encoding options, the options of a JVM of major 23 or
  /// more, the `vantle-jvm-opts` values, and -cp with the class path.
  static std::vector<std::string> vantleLaunchJvmCommand(
      const std::vector<fylo::Path>& classPath, const Env& env, const WorkspaceConfig& workspace,
      const std::vector<std::string>& repositories);
  /// The variables a child gets over the launcher's own environment:
  /// VANTLE_WORKSPACE_ROOT, VANTLE_ENABLE_STATIC_CHECKS, VANTLE_EXECUTABLE_PATH
  /// (unless `env` has it; `executablePath` is asked only then) and
  /// JDK_JAVA_OPTIONS (JDK_JAVA_OPTIONS, a blank and JAVA_OPTS of `env`,
  /// trimmed; only when not empty).
  static fylo::EnvChanges childEnvironment(const fylo::Path& workspace, const Env& env,
                                           const std::function<std::string()>& executablePath);
  /// The name of a fresh run directory: `value` as eight lower-case,
  /// zero-padded hexadecimal digits.
  static std::string runDirName(std::uint32_t value);
  /// Makes `runDir`/sandbox with its missing parents.
  static void prepareVantleRunFolder(const fylo::Path& runDir);
  /// Starts `command` in `runDir`/sandbox (made first) with the child
  /// environment over the launcher's, the three redirects, standard error
  /// kept apart, a grace period of 100 ms and no stopping at the launcher's
  /// exit. Returns at once. Start failures pass unchanged.
  static fylo::SubProcess configureRunVantleProcess(const std::vector<std::string>& command,
                                                    const fylo::Path& runDir,
                                                    fylo::ProcessInput stdin,
                                                    fylo::ProcessOutput stdout,
                                                    fylo::ProcessOutput stderr,
                                                    const fylo::Path& workspace, const Env& env);
  /// The absolute path of the running launcher executable. Throws
  /// `RuntimeException` "Failed to determine Vantle client executable path"
  /// with the platform's failure as its cause.
  static std::string getExecutablePath();
  /// Starts the daemon in `daemonDir` (its output into the files stdout and
  /// stderr there, emptied first) and returns it without waiting.
  static fylo::SubProcess launchVantleDaemon(const fylo::Path& daemonDir,
                                             const LaunchSettings& settings);
  /// Runs a one-off build with `mainClass` and `words` in a fresh run
  /// directory under the mode's output directory's `vantle-no-daemon`, on
  /// the launcher's own streams; waits for it, removes the run directory
  /// (also when waiting fails) and returns the child's exit code.
  static std::int32_t launchVantleNoDaemon(const std::vector<std::string>& words,
                                           const std::string& mainClass,
                                           const LaunchSettings& settings);
};

}  // namespace vantle::launcher
