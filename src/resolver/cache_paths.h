// Where the shared artifact cache lives and where a URL's file is in it.
// The layout is the one JVM tools use, so that a cache either side filled is
// used as is by the other: `<cache>/<protocol>/[user@]<host>/<path>`, with
// the characters that file systems or URLs treat specially escaped as %XX.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace vantle::resolver {

/// The environment the cache location depends on.
struct CacheEnv {
  std::optional<std::string> coursierCache;  // COURSIER_CACHE
  std::optional<std::string> xdgCacheHome;   // XDG_CACHE_HOME
  std::string userHome;
  /// From the process environment and the user.home property.
  static CacheEnv system();
};

/// COURSIER_CACHE (made absolute against the working directory), else
/// `$XDG_CACHE_HOME/coursier/v1` when that is non-empty, else
/// `<home>/.cache/coursier/v1`.
std::string cacheLocation(const CacheEnv& env);

/// Escapes ` %$&+,:;=?@<>#` and non-ASCII bytes as %XX (upper-case hex).
std::string escapeCachePath(std::string_view text);

/// The local file of a URL: a `file:` URL is its own file (used in place,
/// never copied); any other URL maps below `cacheRoot`, with `user` (the
/// authentication's user name) before the host. A URL with "." or ".."
/// segments is refused with "<url> contains at least one redundant path
/// element".
base::Result<std::string> localFile(std::string_view url, std::string_view cacheRoot,
                                    const std::optional<std::string>& user = {});

/// Whether a URL is a `file:` URL.
bool isFileUrl(std::string_view url);
/// The path of a `file:` URL (percent escapes decoded).
std::string fileUrlPath(std::string_view url);

}  // namespace vantle::resolver
