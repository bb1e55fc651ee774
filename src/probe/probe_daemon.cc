// vantle-probe daemon-run: one daemon run with the system `java` (or the one
// of --java-home): the daemon directory's locks, launch-or-connect, the run's
// output on this process's streams and its exit code as this process's. The
// daemon is started by a small launch operation of this probe: the daemon's
// main class, the daemon directory, the mode "regular" and the lock flag,
// in DIR/sandbox, its output into DIR/stdout and DIR/stderr.
#include <cstdio>

#include "argparse/stack_trace.h"
#include "base/env.h"
#include "base/exit_hooks.h"
#include "daemonapi/vantle_exception.h"
#include "daemonclient/file_ops.h"
#include "daemonclient/vantle_server_launcher.h"
#include "fsproc/child_process.h"
#include "fsproc/file_write.h"
#include "fsproc/package.h"
#include "fsproc/proc.h"
#include "probe/probe.h"

namespace vantle::probe {

namespace {

constexpr const char* kUsage =
    "expected: [--file-locks] [--java-home DIR] --dir DAEMON_DIR --classpath CP --log FILE -- "
    "WORD...";

struct DaemonRunArgs {
  bool fileLocks = false;
  std::optional<fylo::Path> javaHome;
  std::optional<fylo::Path> dir;
  std::string classpath;
  std::optional<fylo::Path> log;
  std::vector<std::string> words;
};

DaemonRunArgs parse(const Args& args) {
  DaemonRunArgs parsed;
  std::size_t i = 0;
  const auto value = [&](const std::string& flag) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError{flag + " needs a value"};
    return args[++i];
  };
  for (; i < args.size() && args[i] != "--"; ++i) {
    const std::string& a = args[i];
    if (a == "--file-locks") {
      parsed.fileLocks = true;
    } else if (a == "--java-home") {
      parsed.javaHome = fylo::Path(value(a), fylo::pwd());
    } else if (a == "--dir") {
      parsed.dir = fylo::Path(value(a), fylo::pwd());
    } else if (a == "--classpath") {
      parsed.classpath = value(a);
    } else if (a == "--log") {
      parsed.log = fylo::Path(value(a), fylo::pwd());
    } else {
      throw UsageError{kUsage};
    }
  }
  if (i >= args.size() || !parsed.dir || !parsed.log || parsed.classpath.empty()) {
    throw UsageError{kUsage};
  }
  parsed.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return parsed;
}

// Starts the daemon and returns at once; it outlives this process.
client::LaunchedServer launchDaemon(const DaemonRunArgs& a, const fylo::Path& dir, bool fileLocks) {
  const std::string java =
      a.javaHome ? (*a.javaHome / fylo::PathChunk("bin") / fylo::PathChunk("java")).toString()
                 : std::string("java");
  const fylo::Path sandbox = dir / fylo::PathChunk("sandbox");
  client::makeOwnerOnlyDir(sandbox);
  const fylo::Path out = dir / fylo::PathChunk("stdout");
  const fylo::Path err = dir / fylo::PathChunk("stderr");
  // The daemon's output may echo the user's JVM options: owner only.
  client::emptyOwnerOnlyFile(out);
  client::emptyOwnerOnlyFile(err);
  fylo::SpawnOptions options;
  options.cwd = sandbox;
  options.stdin = fylo::PathRedirect{fylo::Path("/dev/null")};
  options.stdout = fylo::PathRedirect{out};
  options.stderr = fylo::PathRedirect{err};
  options.destroyOnExit = false;
  fylo::SubProcess daemon = fylo::proc(java, "-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8",
                                       "-Dsun.stderr.encoding=UTF-8", "-cp", a.classpath,
                                       "vantle.daemon.VantleDaemonMain", dir.toString(), "regular",
                                       fileLocks ? "true" : "false")
                                .spawn(options);
  return client::LaunchedServer(client::LaunchedServer::OsProcess{*daemon.handle()});
}

}  // namespace

int runDaemonRun(const Args& args) {
  const DaemonRunArgs a = parse(args);
  fylo::ignoreSigpipe();
  const fylo::Path logFile = *a.log;
  const base::LogSink log = [&logFile](std::string_view text) {
    fylo::write.append(logFile, std::string(text) + "\n", /*createParents=*/true);
  };
  const launcher::VantleServerLauncher launcher{
      .env = base::envMap(),
      .args = a.words,
      .useFileLocks = a.fileLocks,
      .initServerFactory = [&a](const fylo::Path& dir,
                                client::lock::Locks&) { return launchDaemon(a, dir, a.fileLocks); },
  };
  int exitCode;
  try {
    exitCode = launcher.run(*a.dir, a.javaHome, log);
  } catch (const api::daemon::VantleException& e) {
    std::fprintf(stderr, "%s\n", e.messageOrEmpty().c_str());
    exitCode = 1;
  } catch (...) {
    const std::string trace = clivo::stackTraceText(std::current_exception());
    std::fputs(trace.c_str(), stderr);
    exitCode = 1;
  }
  base::runExitHooks();
  return exitCode;
}

}  // namespace vantle::probe
