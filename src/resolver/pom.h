// The parts of a Maven POM file that resolution reads, as written (no
// inheritance, no property substitution yet), and the parser that reads them
// from the XML parse events. Everything else in a POM (build, plugins,
// repositories, modules) is ignored: repositories declared in POM files are
// never used.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantle::resolver {

/// An exclusion pattern; "*" matches any organisation or name.
struct Exclusion {
  std::string organization = "*";
  std::string name = "*";
  friend auto operator<=>(const Exclusion&, const Exclusion&) = default;
};

/// A `<dependency>` as written.
struct PomDependency {
  std::string groupId, artifactId, version, scope, type, classifier;
  bool optional = false;
  std::vector<Exclusion> exclusions;
};

struct PomActivation {
  std::optional<std::string> activeByDefault, jdk;
  std::optional<std::string> osName, osFamily, osArch, osVersion;
  std::optional<std::string> propertyName, propertyValue;
  /// Whether any condition is given (activeByDefault aside).
  bool hasConditions() const {
    return jdk || osName || osFamily || osArch || osVersion || propertyName;
  }
};

struct PomProfile {
  std::string id;
  std::optional<PomActivation> activation;
  std::vector<PomDependency> dependencies, dependencyManagement;
  std::vector<std::pair<std::string, std::string>> properties;
};

struct PomCoordinates {
  std::string groupId, artifactId, version;
};

struct Pom {
  std::string groupId, artifactId, version;
  std::optional<std::string> packaging;
  std::optional<PomCoordinates> parent;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<PomDependency> dependencies, dependencyManagement;
  std::vector<PomProfile> profiles;
  std::optional<PomCoordinates> relocation;
};

/// Reads a POM; on failure the XML error or "no project element".
std::variant<Pom, std::string> parsePom(std::string_view text);

/// The versions listed by a `maven-metadata.xml`: `<release>` (if any) and
/// the `<versions>` in file order.
struct MavenMetadata {
  std::optional<std::string> release;
  std::vector<std::string> versions;
  /// Of a snapshot's own metadata: `<snapshot>` and the `<snapshotVersion>`
  /// values by classifier and extension.
  std::optional<std::string> snapshotTimestamp, snapshotBuildNumber;
  std::map<std::pair<std::string, std::string>, std::string> snapshotVersions;

  /// The file version of a timestamped snapshot `baseVersion` ("1.0-SNAPSHOT")
  /// for a classifier and extension: its snapshotVersion value, else
  /// "1.0-<timestamp>-<buildNumber>"; nothing when the file lists neither.
  std::optional<std::string> snapshotValue(const std::string& classifier,
                                           const std::string& extension,
                                           const std::string& baseVersion) const;
};
std::variant<MavenMetadata, std::string> parseMavenMetadata(std::string_view text);

}  // namespace vantle::resolver
