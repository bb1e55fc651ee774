// Provisioning of what a run needs before it can start: the daemon's class
// path and, unless the system `java` is asked for, the home of a JDK. Each
// result is memoised (memo.h) under the regular output directory, so a run
// whose inputs are unchanged and whose files still exist computes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "daemonapi/result.h"
#include "fsproc/path.h"
#include "resolver/repository.h"

namespace vantle::launcher {

/// The module whose class path the daemon runs with: this organisation and
/// name, at the launcher's own version.
inline const std::string kDaemonOrganization = "com.orvedal";
inline const std::string kDaemonModule = "vantle-runner-daemon_3";

struct CoursierClient {
  /// The daemon's class path, in the order of the resolved artifacts, from
  /// the memo "vantle-daemon-classpath" of `outputDir` while it is valid
  /// (its key holds the version, COURSIER_REPOSITORIES and the sorted
  /// `repositories`; every path exists), else provisioned and memoised.
  /// Provisioning failures reach the caller.
  static std::vector<fylo::Path> resolveVantleDaemon(const std::string& outputDir,
                                                     const std::vector<std::string>& repositories);
  /// The home of the JDK `jvmId` (from the index version `indexVersion`,
  /// else the build's default), from the memo "java-home" of `outputDir`
  /// while valid (its key holds the id, the index version and the sorted
  /// `repositories`; the path is a directory), else provisioned and
  /// memoised. Provisioning failures reach the caller unchanged.
  static fylo::Path resolveJavaHome(const std::string& jvmId,
                                    const std::optional<std::string>& indexVersion,
                                    const std::string& outputDir,
                                    const std::vector<std::string>& repositories);
  /// The repositories of the user's repository texts, in order, or a failure
  /// whose error is "Invalid repository string:", a line feed, then each
  /// parse error after two blanks and before a line feed.
  static api::daemon::Result<std::vector<resolver::Repository>> reposFromStrings(
      const std::vector<std::string>& texts);
};

/// Resolves the daemon module with its dependencies against
/// `sortedRepositories` followed by the default repositories and downloads
/// its artifacts; gives their local files in resolution order.
std::vector<fylo::Path> provisionDaemonClassPath(
    const std::vector<std::string>& sortedRepositories);

/// Finds the JDK `jvmId` in the JVM index of `indexVersion` (looked up in
/// `repositories`, in the given order, followed by the default ones),
/// downloading and unpacking it when needed; gives its home directory.
fylo::Path provisionJavaHome(const std::string& jvmId, const std::string& indexVersion,
                             const std::vector<std::string>& repositories);

}  // namespace vantle::launcher
