/*
 * Turns a JVM id into a Java home by wiring the resolver's parts into a JvmCache. Three callbacks
 * supply what that cache needs: the index from its module's jar, a way to fetch and discard an
 * archive, and the directory an archive unpacks into. Downloads go through the FileCache that
 * JvmProvisioning points to, so that pointer must be set and stay valid for the whole call.
 */
#include "resolver/jvm_provision.h"

#include "base/error.h"
#include "resolver/cache_paths.h"
#include "resolver/java_home.h"
#include "resolver/local_files.h"
#include "resolver/resolution.h"

namespace vantle::resolver {
namespace {

std::string moduleName(const JvmPlatform& platform) { return "index-" + platform.key(); }

}  // namespace

std::vector<std::string> fetchJvmIndexJars(const JvmProvisioning& p) {
  const ModuleVersion module{{std::string(kJvmIndexOrganization), moduleName(p.platform)},
                             p.indexVersion};
  return fetchClassPath(*p.cache, p.repositories, module);
}

std::string archiveDirectoryOf(const std::string& url, const std::string& root) {
  if (isFileUrl(url)) return root + "/file" + escapeCachePath(fileUrlPath(url));
  auto dir = localFile(url, root);
  if (!dir.ok()) throw base::IllegalArgumentException(dir.failure().message);
  return std::move(dir).value();
}

std::string provisionJavaHome(const std::string& id, const JvmProvisioning& p) {
  const FileCache& cache = *p.cache;
  JvmCache::Sources sources{
      [&p] {
        std::vector<fylo::Path> files;
        for (const std::string& f : fetchJvmIndexJars(p)) files.emplace_back(f);
        return JvmIndex::fromJars(files, p.platform);
      },
      [&cache](const std::string& url) {
        Artifact artifact(url, url.ends_with("SNAPSHOT"));
        ArchiveSource source;
        source.url = url;
        // The artifact is captured by value because the function is stored in the returned source
        // and outlives this local variable.
        source.fetch = [&cache, artifact] {
          FetchResult r = cache.file(artifact);
          if (!r.ok()) {
            throw base::Exception(r.error ? r.error->message : "not found: " + artifact.url);
          }
          return *r.file;
        };
        if (!isFileUrl(url)) {
          // Removes a download that failed its integrity check, so that the
          // next fetch gets it again; a local archive is never deleted.
          source.discard = [&cache, artifact] {
            std::string file = cache.localFileOf(artifact);
            removeFile(file);
            std::string dir = parentDirectory(file), name = file.substr(file.rfind('/') + 1);
            // The checksum files lie beside the download under hidden names: "a.zip" has
            // ".a.zip__sha1" and so on. They go with it so that no sum of the old download
            // remains; removeFile accepts the ones that do not exist.
            for (const char* side : {"__sha1", "__md5", "__sha256", "__sha1.computed"}) {
              removeFile(dir + "/." + name + side);
            }
          };
        }
        return source;
      },
      [&p](const std::string& url) { return archiveDirectoryOf(url, p.archiveCacheRoot); }};
  JvmCache jvms(p.platform, ArchiveCache(p.archiveCacheRoot), std::move(sources));
  return jvms.get(id);
}

}  // namespace vantle::resolver
