/*
 * Finds the daemon's class path and the Java home, from a memo where one still holds and otherwise
 * through the resolver. A resolve method builds the key and calls cached; on a miss inDaemonDir
 * prepares the directory and runs the matching provision function, whose result cached stores.
 * Both provision functions put the configured repositories ahead of the default ones and share
 * DisplayedCache, so the display is stopped before their result or exception reaches the caller.
 */
#include "launcher/provisioning.h"

#include <functional>

#include "base/env.h"
#include "daemonapi/vantle_exception.h"
#include "daemonclient/file_ops.h"
#include "fsproc/files.h"
#include "fsproc/rel_path.h"
#include "launcher/config/build_info.h"
#include "launcher/download_display.h"
#include "launcher/memo.h"
#include "resolver/archive_cache.h"
#include "resolver/cache_paths.h"
#include "resolver/file_cache.h"
#include "resolver/jvm_provision.h"
#include "resolver/resolution.h"

namespace vantle::launcher {

namespace {

// Runs a provisioning step after making the daemon directory that holds the
// memos: it also holds the user's JVM options (the launch fingerprint, the
// daemon's output), so when the first memo creates it, it is made readable
// by its owner only.
template <class F>
auto inDaemonDir(const std::string& outputDir, F&& provision) {
  // Goes one step up from the cache directory: for /w/out this is /w/out/vantle-daemon. It must
  // come before the memo is written, since writeFileAtomically creates missing parents itself and
  // asks for no particular permissions.
  client::makeOwnerOnlyDir(cacheDir(outputDir) / fylo::RelPath({}, 1));
  return provision();
}

}  // namespace

std::vector<fylo::Path> CoursierClient::resolveVantleDaemon(
    const std::string& outputDir, const std::vector<std::string>& repositories) {
  // The sorted list goes both into the key and to the resolver, so the same repositories in
  // another order resolve alike.
  const std::vector<std::string> sorted = sortedByText(repositories);
  const std::string key = classPathMemoKey(constants::BuildInfo::vantleVersion,
                                           base::envVar("COURSIER_REPOSITORIES"), sorted);
  using ClassPath = std::vector<fylo::Path>;
  return cached<ClassPath>(
      cacheDir(outputDir) / kClassPathMemo, key,
      [](const ClassPath& paths) {
        // One missing file is enough to discard the memo, for instance after the download cache
        // was emptied.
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
  // The default is filled in before the key is built, so a launcher with another default index
  // version misses the old memo.
  const std::string index = indexVersion.value_or(client::Versions::coursierJvmIndexVersion);
  return cached<fylo::Path>(
      cacheDir(outputDir) / kJavaHomeMemo, javaHomeMemoKey(jvmId, index, repositories),
      [](const fylo::Path& home) { return fylo::isDir(home); },
      [&] {
        return inDaemonDir(outputDir,
                           [&] { return provisionJavaHome(jvmId, index, repositories); });
      },
      pathRw());
}

namespace {

// The artifact cache with the download display it reports to. The display's
// last lines are cleared whichever way provisioning ends, after the cache is
// gone (members end in reverse order).
struct DisplayedCache {
  struct Stop {
    resolver::DownloadLogger* display;
    ~Stop() { display->stop(); }
  };
  std::unique_ptr<resolver::DownloadLogger> display = downloadDisplay();
  // Must stay between `display` and `cache`: its destructor still needs the display, and once
  // built it runs even when constructing the cache throws.
  Stop stop{display.get()};
  resolver::FileCache cache{resolver::CacheOptions::fromEnvironment(), display.get()};
};

// The parsed repositories followed by the default ones.
std::vector<resolver::Repository> withDefaults(const std::vector<std::string>& repositories) {
  std::vector<resolver::Repository> repos = CoursierClient::reposFromStrings(repositories).get();
  for (auto& r : resolver::defaultRepositories(
           base::envVar("COURSIER_REPOSITORIES"), resolver::RepositoryParserEnv::system(),
           [](std::string_view line) { writeStderr(std::string(line) + "\n"); })) {
    repos.push_back(std::move(r));
  }
  return repos;
}

}  // namespace

std::vector<fylo::Path> provisionDaemonClassPath(
    const std::vector<std::string>& sortedRepositories) {
  // The repositories are settled before the display exists, so lines that withDefaults writes to
  // standard error do not fall among its output.
  const std::vector<resolver::Repository> repos = withDefaults(sortedRepositories);
  DisplayedCache shown;
  std::vector<std::string> files;
  try {
    // Only resolution errors are translated; other exceptions pass as they are. Either way,
    // leaving the function destroys `shown` and so stops the display.
    files = resolver::fetchClassPath(
        shown.cache, repos,
        {{kDaemonOrganization, kDaemonModule}, constants::BuildInfo::vantleVersion});
  } catch (const resolver::ResolutionError& e) {
    // The run fails with the resolver's text form: its error kind and message.
    throw base::RuntimeException(e.toString());
  }
  std::vector<fylo::Path> out;
  out.reserve(files.size());
  for (const auto& f : files) out.emplace_back(f);
  return out;
}

// Gives either the whole list or one message, not a partial list. Errors e1 and e2 become the
// heading line followed by one indented line for each.
api::daemon::Result<std::vector<resolver::Repository>> CoursierClient::reposFromStrings(
    const std::vector<std::string>& texts) {
  auto parsed = resolver::parseRepositories(texts, resolver::RepositoryParserEnv::system());
  if (auto* repos = std::get_if<std::vector<resolver::Repository>>(&parsed)) {
    return api::daemon::Success<std::vector<resolver::Repository>>{std::move(*repos)};
  }
  std::string message = "Invalid repository string:\n";
  for (const std::string& e : std::get<std::vector<std::string>>(parsed)) {
    message += "  " + e + "\n";
  }
  return api::daemon::Failure{.error = message};
}

fylo::Path provisionJavaHome(const std::string& jvmId, const std::string& indexVersion,
                             const std::vector<std::string>& repositories) {
  std::vector<resolver::Repository> repos = withDefaults(repositories);
  const resolver::CacheEnv cacheEnv = resolver::CacheEnv::system();
  DisplayedCache shown;
  // Holds a bare pointer to the cache in `shown`, so it must stay declared after `shown`, which
  // then outlives it.
  resolver::JvmProvisioning provisioning{
      &shown.cache, std::move(repos), indexVersion,
      resolver::archiveCacheLocation(base::envVar("COURSIER_ARCHIVE_CACHE"), cacheEnv.xdgCacheHome,
                                     cacheEnv.userHome),
      resolver::JvmPlatform::current()};
  return fylo::Path(resolver::provisionJavaHome(jvmId, provisioning));
}

}  // namespace vantle::launcher
