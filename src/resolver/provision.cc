/*
 * Turns repository strings and a module's coordinates into the list of class path files.
 * provisionClassPath parses the given repositories, appends the defaults, and fetches through a
 * FileCache that reports progress to a stderr logger.
 */
#include "resolver/provision.h"

#include "base/env.h"
#include "resolver/proxy_setup.h"
#include "resolver/resolution.h"

namespace vantle::resolver {

api::daemon::Result<std::vector<Repository>> reposFromStrings(const std::vector<std::string>& texts,
                                                              const RepositoryParserEnv& env) {
  auto parsed = parseRepositories(texts, env);
  if (auto* repos = std::get_if<std::vector<Repository>>(&parsed))
    return api::daemon::Success<std::vector<Repository>>{std::move(*repos)};
  // Gathers all parse errors into one message, one indented line each, so the user sees them
  // together.
  std::string message = "Invalid repository string:\n";
  for (const auto& e : std::get<std::vector<std::string>>(parsed)) message += "  " + e + "\n";
  api::daemon::Failure failure;
  failure.error = std::move(message);
  return failure;
}

CacheOptions defaultCacheOptions() {
  CacheOptions o = CacheOptions::fromEnvironment();
  // Set after fromEnvironment, so the proxy from the properties replaces whatever the options
  // held.
  o.proxy = proxySettingsFromProperties();
  return o;
}

std::vector<std::string> provisionClassPath(const std::string& organization, const std::string& name,
                                            const std::string& version,
                                            const std::vector<std::string>& repositories) {
  const auto env = RepositoryParserEnv::system();
  auto repos = reposFromStrings(repositories, env);
  std::vector<Repository> all = repos.get();
  const auto defaults = defaultRepositories(base::envVar("COURSIER_REPOSITORIES"), env,
                                            [](std::string_view w) { writeStderr(std::string(w) + "\n"); });
  // The caller's repositories stay ahead of the defaults in the list.
  all.insert(all.end(), defaults.begin(), defaults.end());
  // Declared before the cache, which holds a raw pointer to it, so the logger is destroyed after
  // the cache.
  auto logger = stderrDownloadLogger();
  FileCache cache(defaultCacheOptions(), logger.get());
  try {
    auto files = fetchClassPath(cache, all, {{organization, name}, version});
    logger->stop();
    return files;
  } catch (...) {
    // Stops the logger on failure too, then rethrows the original exception unchanged.
    logger->stop();
    throw;
  }
}

}  // namespace vantle::resolver
