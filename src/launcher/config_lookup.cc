// The configuration questions of the launcher: options files, the build
// header, JVM options, the Java home and the JVM major version.

#include "launcher/process_launcher.h"

#include "base/env.h"
#include "base/system_properties.h"
#include "launcher/config/build_info.h"
#include "launcher/config/header_values.h"
#include "launcher/config/header_yaml.h"
#include "launcher/config/output_layout.h"
#include "launcher/config/shell_args.h"
#include "launcher/memo.h"
#include "launcher/provisioning.h"

namespace vantle::launcher {

namespace {

// Later values of the key are ignored; a key without values gives nothing, so the caller can
// choose a default.
std::optional<std::string> firstValue(const std::string& key, const WorkspaceConfig& workspace) {
  const std::vector<std::string>& values = workspace.values(key);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// An unset variable and one set to an empty text look the same to the caller.
std::string envOrEmpty(const VantleProcessLauncher::Env& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

// A decimal 32-bit number with an optional sign, nothing around it.
std::optional<std::int32_t> parseInt32(const std::string& text) {
  std::size_t start = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    start = 1;
  }
  // Refuses an empty text and a lone sign.
  if (start == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checked at every digit, so a long run of digits cannot overflow the 64-bit value. 2147483648
    // itself passes here because it is valid after a minus sign.
    if (value > std::int64_t{2147483648}) return std::nullopt;
  }
  if (negative) value = -value;
  // Without a minus sign the largest value is one lower, so "2147483648" is refused while
  // "-2147483648" is accepted.
  if (value > 2147483647) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::vector<std::string> VantleProcessLauncher::loadVantleConfig(const std::string& key,
                                                                 const WorkspaceConfig& workspace) {
  return workspace.values(key);
}

std::vector<std::string> VantleProcessLauncher::parseConfigFromHeader(
    const std::string& headerText, const std::string& key, const constants::VarMap& vars) {
  std::vector<std::string> values =
      internal::parseBuildHeaderValue(headerText, key, api::internal::OneOrMore<std::string>{},
                                      internal::configValuesReader())
          .value;
  // Variables are filled in after the YAML is parsed, so their content cannot change its
  // structure: in [a, ${X}] with X set to "b, c" there are still two values. They come from the
  // caller's map, not from the process environment.
  for (std::string& value : values) value = constants::interpolateEnvVars(value, vars);
  return values;
}

std::vector<std::string> VantleProcessLauncher::computeJvmOpts(const WorkspaceConfig& workspace,
                                                               const Env& env) {
  // Configured options come first and are taken whole. The two variables follow in the order of
  // the loop and are split like shell words: -Dx='a b' -Xmx2g adds "-Dx=a b" and "-Xmx2g".
  std::vector<std::string> opts = workspace.values("vantle-jvm-opts");
  for (const char* name : {"JAVA_OPTS", "JDK_JAVA_OPTIONS"}) {
    for (std::string& word : api::internal::ParseArgs::parseShellArgs(envOrEmpty(env, name))) {
      opts.push_back(std::move(word));
    }
  }
  return opts;
}

std::string VantleProcessLauncher::jvmId(const WorkspaceConfig& workspace) {
  return firstValue("vantle-jvm-version", workspace)
      .value_or(constants::BuildInfo::defaultJvmVersion);
}

std::optional<fylo::Path> VantleProcessLauncher::javaHome(
    const Env& env, const WorkspaceConfig& workspace,
    const std::vector<std::string>& repositories) {
  const std::string id = jvmId(workspace);
  const std::optional<std::string> indexVersion = firstValue("vantle-jvm-index-version", workspace);
  // The id "system" asks for no particular home, so nothing is resolved or provisioned.
  if (id == "system") return std::nullopt;
  return CoursierClient::resolveJavaHome(
      id, indexVersion, internal::OutputDirectoryLayout::regularOutDir(env), repositories);
}

std::string VantleProcessLauncher::javaExe(const Env& env, const WorkspaceConfig& workspace,
                                           const std::vector<std::string>& repositories) {
  const std::optional<fylo::Path> home = javaHome(env, workspace, repositories);
  // Without a home the bare name is returned on every platform, with no directory and no .exe.
  if (!home) return "java";
  return (*home / "bin" / (isWin() ? "java.exe" : "java")).toString();
}

bool VantleProcessLauncher::isWin() {
  // A missing os.name counts as not Windows.
  return base::systemProperty("os.name").value_or("").starts_with("Windows");
}

// Takes the text after the last colon, then the part before its first dot: "temurin:23.0.1" gives
// "23.0.1", then 23. An id without a colon is used whole, and "zulu:1.8" gives 1, not 8.
std::optional<std::int32_t> VantleProcessLauncher::jvmMajorOf(const std::string& id) {
  if (id == "system") return std::nullopt;
  const std::vector<std::string> pieces = splitDroppingTrailing(id, ':');
  // An id made up of separators can leave no pieces, and back() on an empty list would be
  // undefined.
  if (pieces.empty()) return std::nullopt;
  const std::vector<std::string> parts = splitDroppingTrailing(pieces.back(), '.');
  if (parts.empty()) return std::nullopt;
  return parseInt32(parts.front());
}

std::optional<std::int32_t> VantleProcessLauncher::resolvedJvmMajor(
    const WorkspaceConfig& workspace) {
  // Works from the text of the id alone, so no Java home has to be resolved first.
  return jvmMajorOf(jvmId(workspace));
}

std::optional<std::string> VantleProcessLauncher::vantleServerTimeout() {
  // Reads the process environment, unlike the methods that take an Env, and returns the text
  // without checking that it is a number.
  return base::envVar("VANTLE_SERVER_TIMEOUT_MILLIS");
}

}  // namespace vantle::launcher
