// A module's project: what one POM (or ivy.xml) says once its parent chain,
// properties, profiles, imported BOMs and dependency management are applied.
// `buildMavenProject` does that from the POM files as written; it needs the
// parent and BOM POMs and names the ones it still lacks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "resolver/pom.h"

namespace vantle::resolver {

/// An organisation and a name.
struct Module {
  std::string organization, name;
  std::string text() const { return organization + ":" + name; }
  friend auto operator<=>(const Module&, const Module&) = default;
};

/// A module at a version (or version constraint text).
struct ModuleVersion {
  Module module;
  std::string version;
  std::string text() const { return module.text() + ":" + version; }
  friend auto operator<=>(const ModuleVersion&, const ModuleVersion&) = default;
};

/// A dependency after substitution and dependency management.
struct Dependency {
  Module module;
  std::string version;
  std::string scope;  // "" means compile
  std::string type;   // "" means jar
  std::string classifier;
  bool optional = false;
  std::vector<Exclusion> exclusions;
  /// For Ivy modules: the configuration mapping ("compile->default(compile)").
  std::string ivyConfiguration;
};

/// The key dependency management matches on: organisation, name, type (""
/// counts as "jar") and classifier.
std::string managedKey(const Dependency& d);

/// One published file of an Ivy module.
struct IvyPublication {
  std::string name, type, ext, classifier;
  std::vector<std::string> configurations;  // empty: all
};

struct Project {
  Module module;
  std::string version;
  /// The `<packaging>` when the POM has one.
  std::optional<std::string> packaging;
  /// In the order the children are visited: the dependencies of active
  /// profiles (last profile first), the POM's own minus those a profile
  /// overrides, then those inherited from the parent chain.
  std::vector<Dependency> dependencies;
  /// The effective dependency management: own and active profiles', then
  /// imported BOMs, then the parents'; one entry per key, first wins.
  std::vector<Dependency> managed;
  std::optional<Dependency> relocation;
  std::map<std::string, std::string> properties;

  /// What children inherit: the dependencies and managed entries with only
  /// this POM's own coordinates substituted, for the child's properties.
  std::vector<PomDependency> inheritedDependencies;
  std::vector<PomDependency> inheritedManaged;

  /// Ivy modules: configurations with what they extend, and publications.
  bool ivy = false;
  std::map<std::string, std::vector<std::string>> ivyConfigurations;
  std::vector<IvyPublication> ivyPublications;
};

/// What project building knows of the machine for profile activation. The
/// JDK version is fixed (17): the class path is resolved before the JDK that
/// will run it is known.
struct ActivationEnv {
  std::string jdkVersion = "17";
  std::string osName = "Linux", osArch = "amd64", osVersion;
  /// The OS values of this machine (os.name, os.arch, os.version).
  static ActivationEnv system();
};

/// A POM looked up by module and version: the parsed file, an error text (the
/// file could not be had or read), or nothing while it has not been fetched.
using PomLookup = std::function<const std::variant<Pom, std::string>*(const ModuleVersion&)>;
/// A built project looked up the same way, for parents and BOMs.
struct BuildNeeds {
  std::set<ModuleVersion> missing;
};
using ProjectLookup =
    std::function<std::variant<std::shared_ptr<const Project>, std::string, BuildNeeds>(
        const ModuleVersion&, const std::vector<ModuleVersion>& chain)>;

/// Builds the project of `pom` (fetched as `requested`). `projectOf` builds
/// parents and BOMs; `chain` holds the projects being built around this one
/// (a parent cycle is an error). Returns the project, an error text, or the
/// POMs still to fetch.
std::variant<std::shared_ptr<const Project>, std::string, BuildNeeds> buildMavenProject(
    const ModuleVersion& requested, const Pom& pom, const ProjectLookup& projectOf,
    const std::vector<ModuleVersion>& chain, const ActivationEnv& env);

/// `${name}` replaced from `props`, recursively; a name without a value or in
/// a cycle stays as written.
std::string substituteProperties(const std::string& text,
                                 const std::map<std::string, std::string>& props);

}  // namespace vantle::resolver
