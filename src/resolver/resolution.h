// The resolution of modules against repositories: the graph of their
// dependencies with one version per module, in class-path order, and the
// files of that graph.
//
// How: the dependency set is grown from the roots until nothing changes. In
// each round every node is expanded at its module's current version (the
// reconciled one once known) and the POM files still missing are fetched
// together, in parallel; then the constraints each module collected are
// reconciled (the highest version wins) and the next round runs with those
// versions. Each POM is looked for in the cache over all repositories first,
// then over the network, repository by repository, the first one found winning.
//
// Children follow a POM's dependencies of scope compile and runtime (not
// provided, test, system or import) that are not optional. Exclusions hold
// for the whole subtree below the dependency that declares them; the
// dependency management of every POM on the way down pins the versions of its
// subtree ("overrides"), the closest to the root winning.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "resolver/file_cache.h"
#include "resolver/project.h"
#include "resolver/repository.h"

namespace vantle::resolver {

/// A failed resolution or fetch. The type name is the one people and tools
/// know these errors by ("coursier.error.ResolutionError$CantDownloadModule").
class ResolutionError : public base::RuntimeException {
 public:
  ResolutionError(std::string typeName, std::string message)
      : base::RuntimeException(std::move(typeName), std::move(message), nullptr) {}
};

struct ResolveOptions {
  /// The JDK version and OS that profile activation compares against.
  ActivationEnv activation = ActivationEnv::system();
  int maxIterations = 200;
};

/// One node of the resolved graph, in class-path order.
struct ResolvedDependency {
  Dependency dependency;  // its version is the reconciled one
  std::shared_ptr<const Project> project;
  std::size_t repository = 0;  // where its POM was found
  std::string configuration;   // the Ivy configuration asked for
};

struct Resolution {
  std::vector<ResolvedDependency> dependencies;
  /// The reconciled version of every module.
  std::map<Module, std::string> versions;
};

/// A file of the resolution: its URL and local file.
struct ResolvedArtifact {
  std::string url;
  std::string file;
};

class Resolver {
 public:
  Resolver(const FileCache& cache, std::vector<Repository> repositories,
           ResolveOptions options = {});
  ~Resolver();

  /// Resolves the roots. Throws `ResolutionError`: "...$CantDownloadModule:
  /// Error downloading org:name:version" with one "  <error>" line per
  /// repository, "...$ConflictingDependencies", "...$Several" for more than
  /// one problem, "...$MaximumIterationReached".
  Resolution resolve(const std::vector<Dependency>& roots);

  /// The files of a resolution, downloaded (in parallel), in order, each once.
  /// A missing optional file (the jar of a POM without packaging) is left
  /// out. Throws `ResolutionError` "coursier.error.FetchError$DownloadingArtifacts:
  /// Error fetching artifacts:" with a "<url>: <error>" line per failure.
  std::vector<ResolvedArtifact> fetchArtifacts(const Resolution& resolution);

  /// The URLs `fetchArtifacts` would get, with whether each may be missing.
  std::vector<std::pair<Artifact, bool>> artifactsOf(const Resolution& resolution) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Resolves one module and fetches its files: the class path as absolute
/// paths in order. Errors as `resolve` and `fetchArtifacts`.
std::vector<std::string> fetchClassPath(const FileCache& cache,
                                        const std::vector<Repository>& repositories,
                                        const ModuleVersion& module,
                                        const ResolveOptions& options = {});

}  // namespace vantle::resolver
