// The command lines and environments of the child JVMs, built from the
// configuration without starting anything.
#include "launcher/process_launcher.h"

#include <cstdio>

#include "base/system_properties.h"

namespace vantle::launcher {

namespace {

// Whether `c` counts as white space for the trimming of JDK_JAVA_OPTIONS:
// the characters up to U+0020, as the JVM's String.trim removes them.
bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Both scans stop where the ends meet, so a text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string valueOrEmpty(const VantleProcessLauncher::Env& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

}  // namespace

std::vector<std::string> VantleProcessLauncher::vantleLaunchJvmCommand(
    const std::vector<fylo::Path>& classPath, const Env& env, const WorkspaceConfig& workspace,
    const std::vector<std::string>& repositories) {
  std::vector<std::string> cmd{javaExe(env, workspace, repositories)};
  for (const auto& [name, value] : base::systemProperties()) {
    // The prefix test is case-sensitive: a property such as `vantle.foo` is not passed on here.
    if (name.starts_with("VANTLE_")) cmd.push_back("-D" + name + "=" + value);
  }
  // The timeout goes on as text, without a check that it is a number.
  if (const std::optional<std::string> timeout = vantleServerTimeout()) {
    cmd.push_back("-Dvantle.server_timeout=" + *timeout);
  }
  cmd.insert(cmd.end(), {"-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8",
                         "-Dsun.stderr.encoding=UTF-8"});
  // A JVM refuses to start on an option it does not know, so these flags are added from major 23
  // on, and left out when the major is unknown.
  if (const std::optional<std::int32_t> major = resolvedJvmMajor(workspace);
      major && *major >= 23) {
    cmd.insert(cmd.end(),
               {"--sun-misc-unsafe-memory-access=allow", "--enable-native-access=ALL-UNNAMED"});
  }
  // One argument per configured value, with no splitting at blanks. They follow the built-in
  // properties, so a repeated -D here overrides the earlier one.
  const std::vector<std::string>& jvmOpts = workspace.values("vantle-jvm-opts");
  cmd.insert(cmd.end(), jvmOpts.begin(), jvmOpts.end());
  std::string joined;
  for (std::size_t i = 0; i < classPath.size(); ++i) {
    if (i > 0) joined += ':';
    joined += classPath[i].toString();
  }
  // An empty class path still passes "-cp" with an empty argument, which keeps the main class
  // appended later from being read as the class path.
  cmd.push_back("-cp");
  cmd.push_back(std::move(joined));
  return cmd;
}

// Returns the changes to apply to the inherited environment, not a whole one: a name left out
// keeps the value the child inherits.
fylo::EnvChanges VantleProcessLauncher::childEnvironment(
    const fylo::Path& workspace, const Env& env,
    const std::function<std::string()>& executablePath) {
  fylo::EnvChanges changes;
  changes["VANTLE_WORKSPACE_ROOT"] = workspace.toString();
  changes["VANTLE_ENABLE_STATIC_CHECKS"] = "true";
  // A path already in `env` is kept, and the callback, which may throw, is then not called.
  if (!env.contains("VANTLE_EXECUTABLE_PATH")) changes["VANTLE_EXECUTABLE_PATH"] = executablePath();
  const std::string jdkJavaOptions =
      trimmed(valueOrEmpty(env, "JDK_JAVA_OPTIONS") + " " + valueOrEmpty(env, "JAVA_OPTS"));
  // Two unset or blank variables join to blanks, which trim to nothing; no change is then
  // recorded.
  if (!jdkJavaOptions.empty()) changes["JDK_JAVA_OPTIONS"] = jdkJavaOptions;
  return changes;
}

std::string VantleProcessLauncher::runDirName(std::uint32_t value) {
  // Eight digits and the terminator: the largest value, ffffffff, just fits.
  char name[9];
  std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(value));
  return name;
}

}  // namespace vantle::launcher
