// Starting the child JVMs: the daemon, left running with its output in the
// daemon directory, and the one-off build, on the launcher's own streams and
// waited for. No thread is started: every stream is inherited or a file.
#include "launcher/process_launcher.h"

#include <cctype>
#include <random>

#include "fsproc/files.h"
#include "fsproc/package.h"
#include "launcher/config/client_util.h"
#include "launcher/config/output_layout.h"
#include "launcher/launcher_log.h"

namespace vantle::launcher {

namespace {

// A property that holds a password (the proxy password of the proxy set-up).
bool isSecretProperty(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("password") != std::string::npos;
}

// One argument of a java launcher argument file: in double quotes, with
// backslashes and quotes escaped.
std::string argFileQuoted(const std::string& arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The run directory's random part; any generator serves, two launchers
// only must not pick the same name.
// Drawn from the system's random source at each (rare) call, so the
// process keeps no generator state.
std::uint32_t randomRunNumber() { return static_cast<std::uint32_t>(std::random_device{}()); }

// The trailing values of every child's command line.
void appendRunArguments(std::vector<std::string>& cmd, const std::string& mainClass,
                        const fylo::Path& runDir, const LaunchSettings& settings) {
  cmd.push_back(mainClass);
  cmd.push_back(runDir.toString());
  cmd.push_back(constants::asString(settings.mode));
  cmd.push_back(settings.useFileLocks ? "true" : "false");
}

}  // namespace

void VantleProcessLauncher::prepareVantleRunFolder(const fylo::Path& runDir) {
  fylo::makeDir.all(runDir / "sandbox", /*acceptDirLink=*/true);
}

fylo::SubProcess VantleProcessLauncher::configureRunVantleProcess(
    const std::vector<std::string>& command, const fylo::Path& runDir, fylo::ProcessInput stdin,
    fylo::ProcessOutput stdout, fylo::ProcessOutput stderr, const fylo::Path& workspace,
    const Env& env) {
  const fylo::Path sandbox = runDir / "sandbox";
  fylo::makeDir.all(sandbox, /*acceptDirLink=*/true);
  fylo::SpawnOptions options;
  options.cwd = sandbox;
  options.env = childEnvironment(workspace, env, &getExecutablePath);
  options.stdin = std::move(stdin);
  options.stdout = std::move(stdout);
  options.stderr = std::move(stderr);
  options.mergeErrIntoOut = false;
  options.propagateEnv = true;
  options.shutdownGracePeriod = 100;
  options.destroyOnExit = false;
  return fylo::proc(command).spawn(options);
}

fylo::SubProcess VantleProcessLauncher::launchVantleDaemon(const fylo::Path& daemonDir,
                                                           const LaunchSettings& settings) {
  std::vector<std::string> cmd = vantleLaunchJvmCommand(settings.classPath, settings.env,
                                                        settings.workspace, settings.repositories);
  appendRunArguments(cmd, kDaemonMainClass, daemonDir, settings);
  return configureRunVantleProcess(
      cmd, daemonDir, fylo::InheritRaw{}, fylo::PathRedirect{daemonDir / "stdout"},
      fylo::PathRedirect{daemonDir / "stderr"}, settings.workspace.path(), settings.env);
}

std::int32_t VantleProcessLauncher::launchVantleNoDaemon(const std::vector<std::string>& words,
                                                         const std::string& mainClass,
                                                         const LaunchSettings& settings) {
  const fylo::Path outDir(internal::OutputDirectoryLayout::outDir(
                              settings.mode, settings.workspace.rootHeader(), settings.env),
                          settings.workspace.path());
  const fylo::Path runDir = outDir / "vantle-no-daemon" / runDirName(randomRunNumber());
  prepareVantleRunFolder(runDir);
  std::vector<std::string> cmd = vantleLaunchJvmCommand(settings.classPath, settings.env,
                                                        settings.workspace, settings.repositories);
  std::string secretArgs;
  for (const auto& [name, value] : client::getUserSetProperties()) {
    if (isSecretProperty(name)) {
      secretArgs += argFileQuoted("-D" + name + "=" + value) + "\n";
    } else {
      cmd.push_back("-D" + name + "=" + value);
    }
  }
  if (!secretArgs.empty()) {
    // Any local user can read a command line: secrets go in a file of the
    // run directory that only this user can read and the java launcher
    // expands in place ("@file"); the run directory goes when the run ends.
    const fylo::Path argFile = runDir / "secret-jvm-args";
    appendOwnerOnly(argFile, secretArgs);
    cmd.push_back("@" + argFile.toString());
  }
  appendRunArguments(cmd, mainClass, runDir, settings);
  cmd.insert(cmd.end(), words.begin(), words.end());
  fylo::SubProcess child =
      configureRunVantleProcess(cmd, runDir, fylo::InheritRaw{}, fylo::InheritRaw{},
                                fylo::InheritRaw{}, settings.workspace.path(), settings.env);
  std::int32_t code = 0;
  try {
    child.waitFor(-1);
    code = child.exitCode();
  } catch (...) {
    if (fylo::exists(runDir)) fylo::remove.all(runDir);
    throw;
  }
  if (fylo::exists(runDir)) fylo::remove.all(runDir);
  return code;
}

}  // namespace vantle::launcher
