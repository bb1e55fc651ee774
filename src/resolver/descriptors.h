// Where module descriptors come from: the POM (or ivy.xml) of a module at a
// version, and the maven-metadata.xml listing a module's versions, looked for
// in the cache over every repository first, then over the network,
// repository by repository, the first one found winning. Those still missing
// are fetched together, several at a time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "resolver/file_cache.h"
#include "resolver/pom.h"
#include "resolver/project.h"
#include "resolver/repository.h"

namespace vantle::resolver {

class DescriptorStore {
 public:
  /// A POM (or ivy.xml) as fetched: where, and what it holds or why not.
  struct Fetched {
    std::optional<std::variant<Pom, std::string>> pom;  // the Maven file, or the read error
    std::shared_ptr<const Project> ivyProject;
    std::size_t repo = 0;
    std::vector<std::string> errors;  // one per repository tried, when not found
    /// A timestamped snapshot: the metadata naming its files.
    std::optional<MavenMetadata> snapshot;
  };

  DescriptorStore(const FileCache& cache, const std::vector<Repository>& repos)
      : cache_(cache), repos_(repos) {}

  /// Fetches the given descriptors and metadata files: those in the cache at
  /// once, the others `parallelDownloads` at a time.
  void fetchAll(const std::set<ModuleVersion>& poms, const std::set<Module>& metas);
  /// What was fetched for a module version, or null before it was.
  const Fetched* find(const ModuleVersion& mv) const;
  /// The versions of a module (or why not), or null before they were fetched.
  const std::variant<MavenMetadata, std::string>* metadataOf(const Module& m) const;
  /// A file of repository `repo`, with its authentication and checksums.
  Artifact artifactFor(std::size_t repo, const std::string& url, bool changing) const;

 private:
  std::optional<std::string> descriptorUrl(std::size_t repo, const ModuleVersion& mv) const;
  std::optional<Fetched> fetchDescriptor(const ModuleVersion& mv, bool localOnly) const;
  std::optional<std::pair<FetchResult, MavenMetadata>> timestampedPom(std::size_t repo,
                                                                      const ModuleVersion& mv,
                                                                      CachePass pass) const;
  std::variant<MavenMetadata, std::string> fetchMetadata(const Module& m) const;

  const FileCache& cache_;
  const std::vector<Repository>& repos_;
  std::mutex mutex_;
  std::map<ModuleVersion, Fetched> fetched_;
  std::map<Module, std::variant<MavenMetadata, std::string>> metadata_;
};

/// "org.example" as a path: "org/example".
std::string orgPath(std::string org);
/// A version whose files change: "...SNAPSHOT".
bool isChangingVersion(const std::string& v);
/// The directory of a module in a Maven repository.
std::string mavenDir(const MavenRepository& r, const Module& m);
/// The Ivy pattern variables of a module at a version.
std::map<std::string, std::string> ivyVars(const Module& m, const std::string& version);

}  // namespace vantle::resolver
