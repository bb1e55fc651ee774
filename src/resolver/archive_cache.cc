#include "resolver/archive_cache.h"

#include <memory>
#include <optional>

#include "resolver/arc_files.h"
#include "resolver/jvm_errors.h"
#include "resolver/local_files.h"

namespace vantle::resolver {
namespace {

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool upToDate(const std::string& dir, const std::string& archive) {
  if (!isDirectory(dir)) return false;
  auto d = modificationTime(dir), a = modificationTime(archive);
  return d && a && d->millis() == a->millis();
}

bool markerValid(const std::string& archive) {
  auto m = modificationTime(integrityMarkerOf(archive)), a = modificationTime(archive);
  return m && a && (m->sec > a->sec || (m->sec == a->sec && m->nsec > a->nsec));
}

}  // namespace

std::string archiveCacheLocation(const std::optional<std::string>& archiveCacheEnv,
                                 const std::optional<std::string>& xdgCacheHome,
                                 const std::string& userHome) {
  if (archiveCacheEnv && !archiveCacheEnv->empty()) return *archiveCacheEnv;
  if (xdgCacheHome && !xdgCacheHome->empty()) return *xdgCacheHome + "/coursier/arc";
  return userHome + "/.cache/coursier/arc";
}

std::string integrityMarkerOf(const std::string& archive) {
  return parentOf(archive) + "/." + nameOf(archive) + "__integrity";
}

std::string ArchiveCache::get(const std::string& dir, const ArchiveSource& source,
                              const PlanCheck& planCheck) const {
  // Readers take no lock: a directory appears only by an atomic rename.
  if (upToDate(dir, source.fetch())) return dir;
  return extract(dir, source, planCheck);
}

std::string ArchiveCache::extract(const std::string& dir, const ArchiveSource& source,
                                  const PlanCheck& planCheck) const {
  {
    // Only the making of directories is serialised over the whole cache;
    // the wait for this archive's lock is not.
    makeDirectories(root_);
    PathLock structure(root_ + "/.structure.lock", /*removeOnRelease=*/false);
    makeDirectories(parentOf(dir));
  }
  PathLock lock(dir + ".lock", /*removeOnRelease=*/true);
  std::string archive = source.fetch();
  if (upToDate(dir, archive)) return dir;  // another process just did it

  ArchivePlan plan;
  try {
    // The marker stands for the checksum read; the entries are read anyway.
    plan = checkArchive(archive, /*checkGzipStream=*/!markerValid(archive));
  } catch (const CorruptArchive&) {
    // A download may have gone wrong: fetch once more, unless the archive
    // passed an earlier check as it is now.
    if (markerValid(archive) || !source.discard) throw;
    source.discard();
    archive = source.fetch();
    plan = checkArchive(archive);
  }
  // Only a downloaded archive gets the marker: a local one is never fetched
  // again, and its directory may not be ours to write.
  if (source.discard && !markerValid(archive)) touchFile(integrityMarkerOf(archive));
  if (planCheck) planCheck(plan, dir);

  const std::string tmp = parentOf(dir) + "/." + nameOf(dir) + ".part";
  try {
    removeTree(tmp);  // left by an extraction that was killed
    makeDirectories(tmp);
    extractArchive(archive, plan, tmp);
    auto time = modificationTime(archive);
    if (!time) throw base::NoSuchFileException(archive);
    setModificationTime(tmp, *time);
    removeTree(dir);
    renameFile(tmp, dir);
  } catch (...) {
    try {
      removeTree(tmp);
    } catch (const std::exception&) {
      // The first failure is the one to report.
    }
    throw;
  }
  return dir;
}

}  // namespace vantle::resolver
