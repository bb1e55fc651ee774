// The archive cache: each archive unpacked once into a directory named like
// the archive's file, under a cache root that JVM tools share
// (`<arc>/https/host/path/jdk.tar.gz/`).
//
// An extraction runs under the lock `<dir>.lock` (the root's
// `.structure.lock` is held while the parent directories are made). The
// archive is checked first (integrity, and that no entry leaves the
// directory); an archive that fails its integrity check is fetched once more
// before giving up, and a downloaded one that passes gets the marker
// `.F__integrity` beside it (valid while newer than the archive). The entries go into
// `<parent>/.<name>.part/`, whose time is then set to the archive's and
// which is renamed to `<dir>` in one step. So a directory either is complete
// or is not there, and a failure leaves neither the temporary directory nor
// a partial `<dir>`.
//
// A directory whose time equals its archive's (to the millisecond) is used
// as it is, without locking or reading the archive; any other is replaced.
// JVM tools apply the same rule, so neither re-extracts the other's output.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "resolver/archive_extract.h"

namespace vantle::resolver {

/// The archive cache root: COURSIER_ARCHIVE_CACHE, else
/// `$XDG_CACHE_HOME/coursier/arc` when that is non-empty, else
/// `<home>/.cache/coursier/arc`.
std::string archiveCacheLocation(const std::optional<std::string>& archiveCacheEnv,
                                 const std::optional<std::string>& xdgCacheHome,
                                 const std::string& userHome);

/// Where an archive comes from.
struct ArchiveSource {
  /// The archive's local file, fetched when it is missing; failures throw.
  std::function<std::string()> fetch;
  /// Forgets the local file, so that the next `fetch` downloads it again;
  /// empty for a local archive, which is never deleted.
  std::function<void()> discard;
  /// Named in errors.
  std::string url;
};

class ArchiveCache {
 public:
  /// `root` holds the extraction directories (and `.structure.lock`).
  explicit ArchiveCache(std::string root) : root_(std::move(root)) {}
  const std::string& root() const noexcept { return root_; }

  /// Called with the checked plan before anything is written; throwing
  /// stops the extraction with nothing left behind.
  using PlanCheck = std::function<void(const ArchivePlan& plan, const std::string& dir)>;

  /// The unpacked directory `dir` (below the root) of the archive, unpacked
  /// now unless it is up to date. Fetch, check and extraction failures pass
  /// to the caller.
  std::string get(const std::string& dir, const ArchiveSource& source,
                  const PlanCheck& planCheck = {}) const;

 private:
  std::string extract(const std::string& dir, const ArchiveSource& source,
                      const PlanCheck& planCheck) const;
  std::string root_;
};

/// The integrity marker of an archive file: `.F__integrity` beside `F`.
std::string integrityMarkerOf(const std::string& archive);

}  // namespace vantle::resolver
