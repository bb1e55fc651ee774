#include "launcher/provisioning.h"

#include <functional>

#include "base/env.h"
#include "daemonapi/vantle_exception.h"
#include "daemonclient/file_ops.h"
#include "fsproc/files.h"
#include "fsproc/rel_path.h"
#include "launcher/config/build_info.h"
#include "launcher/memo.h"

namespace vantle::launcher {

namespace {

// Runs a provisioning step after making the daemon directory that holds the
// memos: it also holds the user's JVM options (the launch fingerprint, the
// daemon's output), so when the first memo creates it, it is made readable
// by its owner only.
template <class F>
auto inDaemonDir(const std::string& outputDir, F&& provision) {
  client::makeOwnerOnlyDir(cacheDir(outputDir) / fylo::RelPath({}, 1));
  return provision();
}

}  // namespace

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
      [&] { return inDaemonDir(outputDir, [&] { return provisionDaemonClassPath(sorted); }); },
      classPathRw());
}

fylo::Path CoursierClient::resolveJavaHome(const std::string& jvmId,
                                           const std::optional<std::string>& indexVersion,
                                           const std::string& outputDir,
                                           const std::vector<std::string>& repositories) {
  const std::string index = indexVersion.value_or(client::Versions::coursierJvmIndexVersion);
  return cached<fylo::Path>(
      cacheDir(outputDir) / kJavaHomeMemo, javaHomeMemoKey(jvmId, index, repositories),
      [](const fylo::Path& home) { return fylo::isDir(home); },
      [&] {
        return inDaemonDir(outputDir, [&] { return provisionJavaHome(jvmId, index, repositories); });
      },
      pathRw());
}

void proxySetup() {
  // Provisioning in this build downloads nothing, so no proxy applies.
}

std::vector<fylo::Path> provisionDaemonClassPath(const std::vector<std::string>&) {
  throw api::daemon::VantleException(
      std::string("The daemon class path is not provisioned: this launcher cannot resolve ") +
      kDaemonOrganization + ":" + kDaemonModule + ":" + constants::BuildInfo::vantleVersion +
      ". Seed the memo <output directory>/vantle-daemon/cache/" + kClassPathMemo +
      " with the JSON array [key, [jar paths]] for this run's key.");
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
