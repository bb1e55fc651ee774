#include "resolver/jvm_provision.h"

#include <map>

#include "base/error.h"
#include "resolver/cache_paths.h"
#include "resolver/java_home.h"
#include "resolver/local_files.h"

namespace vantle::resolver {
namespace {

std::string moduleName(const JvmPlatform& platform) { return "index-" + platform.key(); }

// The URL of one of the index module's files in a repository; nothing when
// an Ivy pattern cannot name it.
std::optional<Artifact> moduleFile(const Repository& repo, const JvmPlatform& platform,
                                   const std::string& version, const std::string& ext) {
  const std::string module = moduleName(platform);
  const std::string org(kJvmIndexOrganization);
  if (const auto* maven = std::get_if<MavenRepository>(&repo)) {
    std::string dir = org;
    for (char& c : dir) c = c == '.' ? '/' : c;
    return Artifact(maven->root + "/" + dir + "/" + module + "/" + version + "/" + module + "-" +
                        version + "." + ext,
                    false, true, maven->authentication);
  }
  const auto& ivy = std::get<IvyRepository>(repo);
  const bool metadata = ext == "pom";
  const IvyPattern& pattern = metadata && ivy.metadataPattern ? *ivy.metadataPattern : ivy.pattern;
  std::map<std::string, std::string> vars{
      {"organisation", org},       {"organization", org}, {"module", module},
      {"revision", version},       {"artifact", metadata ? "ivy" : module},
      {"type", metadata ? "ivy" : "jar"}, {"ext", metadata ? "xml" : "jar"}};
  std::string orgPath = org;
  for (char& c : orgPath) c = c == '.' ? '/' : c;
  vars["orgPath"] = orgPath;
  auto url = pattern.substitute(vars);
  if (!url) return std::nullopt;
  return Artifact(*url, false, ivy.withChecksums, ivy.authentication);
}

}  // namespace

std::string fetchJvmIndexJar(const JvmProvisioning& p) {
  std::vector<std::string> errors;
  // The cache of every repository first, so that a module cached from any
  // of them is used without a request.
  for (CachePass pass : {CachePass::Local, CachePass::Network}) {
    errors.clear();
    for (const Repository& repo : p.repositories) {
      auto pom = moduleFile(repo, p.platform, p.indexVersion, "pom");
      auto jar = moduleFile(repo, p.platform, p.indexVersion, "jar");
      if (!pom || !jar) continue;
      FetchResult meta = p.cache->file(*pom, pass);
      if (!meta.ok()) {
        errors.push_back(meta.error ? meta.error->message : "not found: " + pom->url);
        continue;
      }
      FetchResult file = p.cache->file(*jar, pass);
      if (file.ok()) return *file.file;
      errors.push_back(file.error ? file.error->message : "not found: " + jar->url);
    }
  }
  std::string message = "Error downloading " + std::string(kJvmIndexOrganization) + ":" +
                        moduleName(p.platform) + ":" + p.indexVersion;
  for (const std::string& e : errors) message += "\n  " + e;
  throw base::Exception(message);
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
      [&p] { return JvmIndex::fromJars({fylo::Path(fetchJvmIndexJar(p))}, p.platform); },
      [&cache](const std::string& url) {
        Artifact artifact(url, url.ends_with("SNAPSHOT"));
        ArchiveSource source;
        source.url = url;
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
