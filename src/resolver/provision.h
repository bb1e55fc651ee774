// What the launcher calls to provision the daemon's class path: repository
// strings as the user configures them, the default repositories, the cache
// with the progress display on standard error, resolution and download.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "daemonapi/result.h"
#include "resolver/download_logger.h"
#include "resolver/file_cache.h"
#include "resolver/repository.h"

namespace vantle::resolver {

/// The repositories of the strings, in order; on any error a failure whose
/// message is "Invalid repository string:", a newline, then per error two
/// blanks, the error and a newline.
api::daemon::Result<std::vector<Repository>> reposFromStrings(const std::vector<std::string>& texts,
                                                              const RepositoryParserEnv& env);

/// The display of downloads on standard error: progress lines redrawn in
/// place when standard error is a terminal (and the environment allows it),
/// else one line per event.
std::unique_ptr<DownloadLogger> stderrDownloadLogger();

/// Writes text to standard error as is.
void writeStderr(std::string_view text);

/// The cache as the environment sets it up (COURSIER_CACHE, COURSIER_TTL, the
/// proxy properties), showing downloads on `logger`.
CacheOptions defaultCacheOptions();

/// Resolves `organization:name:version` against `repositories` followed by
/// the default repositories and downloads its files; their absolute paths in
/// class-path order. Unparsable repositories fail as `reposFromStrings`
/// says (a `RuntimeException`); resolution and download errors are
/// `ResolutionError`s.
std::vector<std::string> provisionClassPath(const std::string& organization, const std::string& name,
                                            const std::string& version,
                                            const std::vector<std::string>& repositories);

}  // namespace vantle::resolver
