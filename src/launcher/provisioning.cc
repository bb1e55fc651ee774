#include "launcher/provisioning.h"

#include <functional>

#include "base/env.h"
#include "daemonapi/vantle_exception.h"
#include "fsproc/files.h"
#include "launcher/config/build_info.h"
#include "launcher/memo.h"
#include "resolver/provision.h"
#include "resolver/resolution.h"

namespace vantle::launcher {

std::vector<fylo::Path> CoursierClient::resolveVantleDaemon(
    const std::string& outputDir, const std::vector<std::string>& repositories) {
  const std::vector<std::string> sorted = sortedByText(repositories);
  const std::string key = classPathMemoKey(constants::BuildInfo::vantleVersion,
                                           base::envVar("COURSIER_REPOSITORIES"), sorted);
  using ClassPath = std::vector<fylo::Path>;
  return cached<ClassPath>(
      cacheDir(outputDir) / kClassPathMemo, key,
      [](const ClassPath& paths) {
        for (const fylo::Path& p : paths) {
          if (!fylo::exists(p)) return false;
        }
        return true;
      },
      [&] { return provisionDaemonClassPath(sorted); }, classPathRw());
}

fylo::Path CoursierClient::resolveJavaHome(const std::string& jvmId,
                                           const std::optional<std::string>& indexVersion,
                                           const std::string& outputDir,
                                           const std::vector<std::string>& repositories) {
  const std::string index = indexVersion.value_or(client::Versions::coursierJvmIndexVersion);
  return cached<fylo::Path>(
      cacheDir(outputDir) / kJavaHomeMemo, javaHomeMemoKey(jvmId, index, repositories),
      [](const fylo::Path& home) { return fylo::isDir(home); },
      [&] { return provisionJavaHome(jvmId, index, repositories); }, pathRw());
}

std::vector<fylo::Path> provisionDaemonClassPath(const std::vector<std::string>& sortedRepositories) {
  std::vector<std::string> files;
  try {
    files = resolver::provisionClassPath(kDaemonOrganization, kDaemonModule,
                                         constants::BuildInfo::vantleVersion, sortedRepositories);
  } catch (const resolver::ResolutionError& e) {
    // The run fails with the resolver's text form: its error kind and message.
    throw base::RuntimeException(e.toString());
  }
  std::vector<fylo::Path> out;
  out.reserve(files.size());
  for (const auto& f : files) out.emplace_back(f);
  return out;
}

fylo::Path provisionJavaHome(const std::string& jvmId, const std::string&,
                             const std::vector<std::string>&) {
  throw api::daemon::VantleException(
      "No Java home is provisioned for the JVM id " + jvmId +
      ": this launcher cannot download JDKs. Set vantle-jvm-version to system, or seed the memo "
      "<output directory>/vantle-daemon/cache/" + kJavaHomeMemo +
      " with the JSON array [key, home directory] for this run's key.");
}

}  // namespace vantle::launcher
