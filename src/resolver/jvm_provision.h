// JDK provisioning as the launcher calls it: the JVM index module fetched
// from the repositories through the artifact cache, archives downloaded into
// that cache and unpacked into the archive cache, and the Java home of an id
// found in them. A warm run (everything cached) makes no request and
// unpacks nothing.
#pragma once

#include <string>
#include <vector>

#include "resolver/file_cache.h"
#include "resolver/jvm_id.h"
#include "resolver/repository.h"

namespace vantle::resolver {

struct JvmProvisioning {
  /// The artifact cache the index jar and the archives go into.
  const FileCache* cache = nullptr;
  /// Where the index module is looked for: the configured repositories in
  /// their order, then the default ones.
  std::vector<Repository> repositories;
  /// The index module's version.
  std::string indexVersion;
  /// The archive cache root (`archiveCacheLocation`).
  std::string archiveCacheRoot;
  JvmPlatform platform;
};

/// The index module's files (its jar), resolved and fetched like any module:
/// through the cache of every repository first, then the network. Failures
/// throw the resolver's `ResolutionError` ("Error downloading
/// io.get-coursier.jvm.indices:index-<os>-<arch>:<version>" and one line per
/// repository).
std::vector<std::string> fetchJvmIndexJars(const JvmProvisioning& p);

/// The extraction directory of an archive URL below the archive cache root,
/// laid out like the artifact cache (a `file:` URL under "file").
std::string archiveDirectoryOf(const std::string& url, const std::string& root);

/// The Java home of a JVM id, provisioned as needed. Failures pass
/// unchanged (see `JvmCache::get`); a failed download throws `Exception` with
/// the cache's message ("not found: <url>", "download error: ...").
std::string provisionJavaHome(const std::string& id, const JvmProvisioning& p);

}  // namespace vantle::resolver
