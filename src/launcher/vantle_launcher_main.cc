/*
 * Carries one launcher run from the command line to an exit code. `main0` reads the flags,
 * resolves the output directories and opens a log that holds its lines back; then, inside one
 * guarded block, it gathers the repositories, the class path and the words. From there the run
 * goes either to a one-off JVM or through `runViaDaemon`, which repeats the run while the daemon
 * asks for it. Failures of the guarded block end in `reportFailure`, and what still escapes is
 * caught by `main`. Because lines are held, the log must be flushed before each long wait and
 * before each return.
 */
#include "launcher/vantle_launcher_main.h"

#include <exception>
#include <new>

#include "argparse/stack_trace.h"
#include "base/env.h"
#include "base/error.h"
#include "base/exit_hooks.h"
#include "daemonapi/vantle_exception.h"
#include "daemonclient/file_ops.h"
#include "fsproc/child_process.h"
#include "fsproc/fd.h"
#include "fsproc/package.h"
#include "fsproc/rel_path.h"
#include "launcher/config/build_info.h"
#include "launcher/config/output_layout.h"
#include "launcher/config/vantle_cli_config.h"
#include "launcher/exit_code.h"
#include "launcher/launcher_log.h"
#include "launcher/process_launcher.h"
#include "launcher/provisioning.h"
#include "resolver/proxy_setup.h"

namespace vantle::launcher {

namespace {

using constants::OutFolderMode;
using internal::OutputDirectoryLayout;

// The launcher options that decide where the build runs; all absent when the
// command line does not parse (the daemon or the one-off build then receives
// the words and reports on them).
struct RunFlags {
  // Only `--bsp` itself sets this, and it alone decides whether the BSP notice is printed.
  bool bsp = false;
  // Also set by `--bsp-install`; it chooses the BSP output folder mode.
  bool bspMode = false;
  bool useFileLocks = false;
  std::int32_t noDaemonEnabled = 0;
};

// Both early returns give the defaults: regular mode, no file locks, daemon allowed. An unparsable
// command line therefore takes the same road as plain task words.
RunFlags readFlags(const std::vector<std::string>& args) {
  // Task words alone set no flag, so the parser is not even built for them.
  if (internal::VantleCliConfig::Companion::takesNoOption(args)) return {};
  const auto parsed = internal::VantleCliConfig::Companion::parse(args);
  if (!parsed.isSuccess()) return {};
  const internal::VantleCliConfig& config = parsed.success().value;
  return RunFlags{.bsp = config.bsp.value,
                  .bspMode = config.bsp.value || config.bspInstall.value,
                  .useFileLocks = config.useFileLocks.value,
                  .noDaemonEnabled = config.noDaemonEnabled()};
}

// Reports a failure of the guarded steps and gives the exit code. The trace
// of an unexpected failure goes to the log first; when that write fails, the
// original failure is still printed before the write failure leaves.
std::int32_t reportFailure(const std::exception_ptr& failure, const LauncherLog& log,
                           const fylo::Path& workspace, const ErrorOutput& err) {
  // Rethrowing sorts the failure by type. A VantleException is meant for the user, so only its
  // message is printed, without a trace or a pointer to the log. Other failures leave this block
  // and are reported with their trace below, unless they are fatal.
  try {
    std::rethrow_exception(failure);
  } catch (const api::daemon::VantleException& e) {
    // The lines held so far are in the file before the user is told.
    try {
      log.flush();
    } catch (...) {
      err.println(e.messageOrEmpty());
      // This passes on the write failure caught just above, not `e`, whose message has already
      // been printed.
      throw;
    }
    err.println(e.messageOrEmpty());
    return kExitFailure;
  } catch (...) {
    // A fatal failure leaves `main0` unreported; `main` then prints its trace.
    if (base::isFatal(failure)) throw;
  }
  // The text is built once, so the log and standard error show the same trace.
  const std::string trace = clivo::stackTraceText(failure);
  try {
    log.log(trace);
    log.flush();
  } catch (...) {
    err.print(trace);
    throw;
  }
  err.print(trace);
  // The path is shown relative to the workspace: for workspace `/ws`, a log at
  // `/ws/out/vantle-launcher/log` appears as `out/vantle-launcher/log`, and one in a sibling
  // directory begins with `../`.
  err.println("Vantle launcher failed. See " + log.file().relativeTo(workspace).toString() +
              " for details.");
  return kExitFailure;
}

}  // namespace

// Streams whose `err` is null count as no replacement, so the text then goes to descriptor 2.
ErrorOutput::ErrorOutput(const std::optional<DaemonRpc::Streams>& streams)
    : replacement_(streams ? streams->err : nullptr) {}

void ErrorOutput::print(std::string_view text) const {
  if (replacement_) {
    replacement_->write(text);
    replacement_->flush();
  } else {
    fylo::writeAll(2, text.data(), text.size());
  }
}

// The line feed is joined to the text first, so that a line goes out in one `print` and is not
// split from its end.
void ErrorOutput::println(std::string_view text) const {
  std::string line(text);
  line += '\n';
  print(line);
}

// Compares the two directories as texts, not as resolved paths: `out` and `/ws/out` count as
// different even for workspace `/ws`.
std::string VantleLauncherMain::bspInfoMessage(const std::string& outDir,
                                               const std::string& regularOutDir) {
  if (outDir == regularOutDir) {
    return "Vantle is running in BSP mode, sharing the regular '" + outDir +
           "' output directory and daemon/task caches with CLI builds. Set "
           "`vantle-separate-bsp-output-dir: true` in the root build header or "
           "'VANTLE_BSP_OUTPUT_DIR' to use a dedicated BSP output directory instead.";
  }
  return "Vantle is running in BSP mode, using the dedicated output directory '" + outDir +
         "'. Remove `vantle-separate-bsp-output-dir: true` from the root build header or unset "
         "'VANTLE_BSP_OUTPUT_DIR' to share the regular '" +
         regularOutDir + "' output directory and daemon/task caches with CLI builds.";
}

void VantleLauncherMain::logBspInfoMessage(const std::string& outDir,
                                           const std::string& regularOutDir,
                                           const ErrorOutput& err) {
  err.println(bspInfoMessage(outDir, regularOutDir));
}

std::int32_t VantleLauncherMain::main0(const std::vector<std::string>& args,
                                       const std::optional<DaemonRpc::Streams>& streams, Env env,
                                       const fylo::Path& workspace) {
  // Only the presence of the variable counts, so an empty value ends the run too. This comes
  // before the output directory is resolved and the log is opened, so nothing is written.
  if (env.contains("VANTLE_TEST_EXIT_AFTER_BSP_CHECK")) return kExitSuccess;
  const ErrorOutput err(streams);
  const RunFlags flags = readFlags(args);
  const OutFolderMode mode = flags.bspMode ? OutFolderMode::Bsp : OutFolderMode::Regular;
  // One reading of the workspace's configuration for the whole run.
  const WorkspaceConfig config(workspace);
  OutputDirectoryLayout::Resolved layout =
      OutputDirectoryLayout::resolve(mode, config.rootHeader(), std::move(env));
  // In BSP mode the effective environment names the dedicated output
  // directory exactly when there is one.
  const bool dedicatedBsp =
      flags.bspMode && layout.effectiveEnv.contains(OutputDirectoryLayout::kBspOutputDirVar);
  // A dedicated BSP directory rules out the daemon even when its text equals that of the regular
  // directory, in which case the notice still speaks of sharing.
  const bool noDaemon = flags.noDaemonEnabled >= 1 || dedicatedBsp;
  // The run's lines reach the file together, at the waits and at the end.
  const LauncherLog log(LauncherLog::fileOf(layout.outDir, workspace), base::Clock::system(),
                        LauncherLog::Writes::Held);
  if (flags.bsp) logBspInfoMessage(layout.outDir, layout.regularOutDir, err);
  // Has to precede the class path, whose resolution may download. It stands outside the guarded
  // block, so its failures pass to the caller.
  resolver::proxySetup();

  try {
    std::vector<std::string> repositories =
        VantleProcessLauncher::loadVantleConfig("vantle-repositories", config);
    // The memo lies under the regular directory in BSP mode too, so both modes reuse one class
    // path.
    std::vector<fylo::Path> classPath =
        CoursierClient::resolveVantleDaemon(layout.regularOutDir, repositories);
    // Configured options go before the command line: `--jobs=4` from the configuration and
    // `--no-daemon compile` give `--jobs=4 --no-daemon compile`. The flags above were read from
    // `args` alone, so configured options reach the build but do not choose the road.
    std::vector<std::string> words = VantleProcessLauncher::loadVantleConfig("vantle-opts", config);
    words.insert(words.end(), args.begin(), args.end());
    if (noDaemon) {
      const LaunchSettings settings{.mode = mode,
                                    .classPath = std::move(classPath),
                                    .useFileLocks = flags.useFileLocks,
                                    .workspace = config,
                                    .env = std::move(layout.effectiveEnv),
                                    .repositories = std::move(repositories)};
      // The next call waits for the build's JVM, so the held lines are written first and can be
      // read while it runs.
      log.flush();
      return VantleProcessLauncher::launchVantleNoDaemon(
          words,
          dedicatedBsp ? VantleProcessLauncher::kBspMainClass
                       : VantleProcessLauncher::kNoDaemonMainClass,
          settings);
    }
    // Moving `layout.outDir` is fine at this point, as the log has already derived its file from
    // it. The flusher and the sink both serve `log`, which outlives this call.
    const std::int32_t code =
        runViaDaemon(DaemonRoad{.words = std::move(words),
                                .mode = mode,
                                .outDir = std::move(layout.outDir),
                                .classPath = std::move(classPath),
                                .useFileLocks = flags.useFileLocks,
                                .workspace = config,
                                .effectiveEnv = std::move(layout.effectiveEnv),
                                .repositories = std::move(repositories),
                                .flushLog = log.flusher()},
                     err, log.sink());
    // Writes what was logged after the last wait of the road.
    log.flush();
    return code;
  } catch (...) {
    return reportFailure(std::current_exception(), log, workspace, err);
  }
}

std::int32_t VantleLauncherMain::runViaDaemon(DaemonRoad road, const ErrorOutput& err,
                                              const base::LogSink& log, const RunOnce& runOnce) {
  // Must come before the launcher is built, which moves `effectiveEnv` out of `road`.
  std::vector<std::string> jvmOpts =
      VantleProcessLauncher::computeJvmOpts(road.workspace, road.effectiveEnv);
  VantleServerLauncher launcher{.streamsOpt = std::nullopt,
                                .env = std::move(road.effectiveEnv),
                                .args = std::move(road.words),
                                .forceFailureForTestingMillisDelay = -1,
                                .useFileLocks = road.useFileLocks,
                                .initServerFactory = {},
                                .vantleVersion = constants::BuildInfo::vantleVersion,
                                .jvmOpts = std::move(jvmOpts),
                                .vantleRepositories = std::move(road.repositories),
                                .beforeWait = std::move(road.flushLog)};
  // What a daemon is started with is gathered only when one is started.
  launcher.initServerFactory = [&road, &launcher](const fylo::Path& daemonDir,
                                                  client::lock::Locks&) -> client::LaunchedServer {
    // The environment and the repositories are read from `launcher`, because they were moved there
    // from `road`. The class path is copied, not moved, since a rerun may start another daemon.
    // Both captured objects are locals of `runViaDaemon` and live through all its runs.
    const LaunchSettings settings{.mode = road.mode,
                                  .classPath = road.classPath,
                                  .useFileLocks = road.useFileLocks,
                                  .workspace = road.workspace,
                                  .env = launcher.env,
                                  .repositories = launcher.vantleRepositories};
    fylo::SubProcess daemon = VantleProcessLauncher::launchVantleDaemon(daemonDir, settings);
    return client::LaunchedServer::OsProcess{*daemon.handle()};
  };
  // A relative output directory is taken from the workspace, not from the process's working
  // directory.
  const fylo::Path daemonDir = fylo::Path(road.outDir, road.workspace.path()) / "vantle-daemon";
  const std::optional<fylo::Path> javaHome =
      VantleProcessLauncher::javaHome(launcher.env, road.workspace, launcher.vantleRepositories);
  // The daemon directory holds the user's JVM options: it is made readable
  // by its owner only before anything is created inside it.
  client::makeOwnerOnlyDir(daemonDir);
  VantleProcessLauncher::prepareVantleRunFolder(daemonDir);
  // The first run is not counted as a rerun, so a daemon that keeps answering 101 is run 11 times:
  // once here and 10 times in the loop. The answers 101, 101, 256 make three runs and return 256.
  std::int32_t code = runOnce(launcher, daemonDir, javaHome, log);
  for (int reruns = 0; code == kServerExitPleaseRetry && reruns < kMaxLauncherRetries; ++reruns) {
    code = runOnce(launcher, daemonDir, javaHome, log);
  }
  // The code can still be 101 here only when the reruns are used up, as the loop ends earlier on
  // any other code.
  if (code == kServerExitPleaseRetry) {
    if (launcher.beforeWait) launcher.beforeWait();
    err.println("Max launcher retries exceeded (" + std::to_string(kMaxLauncherRetries) +
                "), exiting");
  }
  return code;
}

std::int32_t VantleLauncherMain::realRun(const VantleServerLauncher& launcher,
                                         const fylo::Path& daemonDir,
                                         const std::optional<fylo::Path>& javaHome,
                                         const base::LogSink& log) {
  return launcher.run(daemonDir, javaHome, log);
}

int VantleLauncherMain::main(const std::vector<std::string>& args) {
  // Without this, a write to a closed pipe would kill the process by signal; now it fails as an
  // error that can be caught, and the exit hooks still run.
  fylo::ignoreSigpipe();
  std::int32_t code = kExitFailure;
  try {
    code = main0(args, std::nullopt, base::envMap(), fylo::pwd());
  } catch (...) {
    const std::string trace = clivo::stackTraceText(std::current_exception());
    try {
      fylo::writeAll(2, trace.data(), trace.size());
    } catch (...) {
      // Standard error is gone; the status still tells.
    }
    code = kExitFailure;
  }
  // Reached after success and after failure alike, because both handlers above swallow what they
  // catch.
  base::runExitHooks();
  // The system keeps only eight bits of an exit status, so a code of 256 passed on as it is would
  // read as 0, a success.
  return toProcessStatus(code);
}

}  // namespace vantle::launcher
