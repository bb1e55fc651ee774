// Which files a dependency on a project stands for: for a Maven project its
// packaging and the requested type and classifier; for an Ivy module the
// files published in the configurations the dependency asks for, and the
// configurations its own dependencies are taken in.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "resolver/project.h"

namespace vantle::resolver {

/// The configuration a root dependency asks for: "default", else "runtime".
inline constexpr const char* kRootConfiguration = "default(runtime)";

/// One file of a Maven project.
struct Publication {
  std::string type, ext, classifier;
  /// May be missing (the jar of a POM without packaging).
  bool optional = false;
};

/// The files of a dependency `d` on the Maven project `p`: the packaging's
/// (when the POM has one) and the requested type and classifier's (optional;
/// merged into the packaging's when they name the same file), only those of
/// class-path types (jar, bundle, test-jar ...).
std::vector<Publication> mavenPublications(const Project& p, const Dependency& d);

/// The configurations of an Ivy module that `requested` ("default(runtime)":
/// default, else runtime) stands for, with everything they extend.
std::set<std::string> ivyActiveConfigurations(const Project& p, const std::string& requested);

/// For a configuration mapping "a,b->x(y);c->z": the target configuration of
/// the first mapping whose source configurations meet `active` ("*" meets
/// any); nothing when none does. An empty mapping is "*->default(compile)".
std::optional<std::string> ivyTargetConfiguration(const std::string& mapping,
                                                  const std::set<std::string>& active);

/// The class-path files an Ivy module publishes in `configuration`.
std::vector<IvyPublication> ivyPublicationsOf(const Project& p, const std::string& configuration);

}  // namespace vantle::resolver
