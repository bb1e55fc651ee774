/*
 * Reads POM and Maven metadata text into plain structures in one pass over XML events. The parser
 * hands each handler the path of open element names, and the handler compares depth and names, so
 * a familiar name in another place is ignored. Containers are created when an element starts and
 * values are stored when it ends, because the text is complete only then. Values stay as written
 * apart from trimming: no parent is merged and no property is substituted here.
 */
#include "resolver/pom.h"

#include "resolver/xml_events.h"

namespace vantle::resolver {

namespace {

using Path = std::vector<std::string>;

// Whether path[from..] is exactly `rel`.
bool tailIs(const Path& path, std::size_t from, std::initializer_list<std::string_view> rel) {
  // The length test keeps the indexing below in range and makes the match exact:
  // project/dependencies/dependency/version does not match {"dependencies", "dependency"} from
  // index 1.
  if (path.size() != from + rel.size()) return false;
  std::size_t i = from;
  for (auto r : rel)
    if (path[i++] != r) return false;
  return true;
}

// Collects one POM. Sections that can stand both in the project and in a profile share their code
// through `base`, the path index at which the section begins: 1 below project, 3 below
// project/profiles/profile.
class PomHandler final : public XmlHandler {
 public:
  Pom pom;
  bool sawProject = false;

  void start(const Path& path, const std::map<std::string, std::string>&) override {
    // Decided once, at the root. With any other root element all later events are ignored and
    // parsePom reports the missing project.
    if (path.size() == 1) sawProject = path[0] == "project";
    if (!sawProject) return;
    // Must run before the lines below and before end, which reach the open profile through
    // profiles.back().
    if (tailIs(path, 1, {"profiles", "profile"})) pom.profiles.emplace_back();
    const std::size_t base = inProfile(path) ? 3 : 1;
    // Starts from a blank dependency: dep_ was moved from when the previous one ended, and no old
    // value may carry over.
    if (tailIs(path, base, {"dependencies", "dependency"}) ||
        tailIs(path, base, {"dependencyManagement", "dependencies", "dependency"}))
      dep_ = PomDependency{};
    if (isDependencyPart(path, base, {"exclusions", "exclusion"})) dep_.exclusions.emplace_back();
    // Created at the start tag, so an empty activation element still differs from a profile
    // without one.
    if (base == 3 && tailIs(path, 3, {"activation"})) pom.profiles.back().activation.emplace();
    if (base == 1 && tailIs(path, 1, {"parent"})) pom.parent.emplace();
    if (base == 1 && tailIs(path, 1, {"distributionManagement", "relocation"}))
      pom.relocation.emplace();
  }

  void end(const Path& path, const std::string& raw) override {
    // Drops the end of the root itself, which holds no value, and guarantees that path[1] exists
    // below.
    if (!sawProject || path.size() < 2) return;
    const std::string text = xmlTrim(raw);
    if (inProfile(path)) {
      auto& prof = pom.profiles.back();
      if (tailIs(path, 3, {"id"})) prof.id = text;
      if (path.size() >= 5 && path[3] == "activation" && prof.activation)
        activation(path, text, *prof.activation);
      section(path, 3, text, prof.dependencies, prof.dependencyManagement, prof.properties);
      // Keeps a profile's dependencies and properties out of the project's own lists.
      return;
    }
    const auto& last = path.back();
    // The exact depth matters: project/parent/groupId also ends in groupId but must not replace
    // the project's own.
    if (path.size() == 2) {
      if (last == "groupId") pom.groupId = text;
      if (last == "artifactId") pom.artifactId = text;
      if (last == "version") pom.version = text;
      if (last == "packaging") pom.packaging = text;
    }
    if (path.size() == 3 && path[1] == "parent" && pom.parent) coordinate(last, text, *pom.parent);
    // Using `last` as the final name accepts every child of relocation; coordinate then picks the
    // three it knows.
    if (tailIs(path, 1, {"distributionManagement", "relocation", last}) && pom.relocation)
      coordinate(last, text, *pom.relocation);
    section(path, 1, text, pom.dependencies, pom.dependencyManagement, pom.properties);
  }

 private:
  static bool inProfile(const Path& path) {
    return path.size() >= 3 && path[1] == "profiles" && path[2] == "profile";
  }

  static void coordinate(const std::string& name, const std::string& text, PomCoordinates& c) {
    if (name == "groupId") c.groupId = text;
    if (name == "artifactId") c.artifactId = text;
    if (name == "version") c.version = text;
  }

  // Whether path is <base>/[dependencyManagement/]dependencies/dependency/<rel...>.
  static bool isDependencyPart(const Path& path, std::size_t base,
                               std::initializer_list<std::string_view> rel) {
    // For project/dependencyManagement/dependencies/dependency/version with base 1, `at` moves to
    // 2, the two names match at 2 and 3, and `rel` is compared from index 4.
    std::size_t at = base;
    if (path.size() > at && path[at] == "dependencyManagement") ++at;
    if (path.size() < at + 2 || path[at] != "dependencies" || path[at + 1] != "dependency")
      return false;
    return tailIs(path, at + 2, rel);
  }

  // Called only inside a profile, so the indexes are fixed:
  // project/profiles/profile/activation/jdk has five parts, and the children of os and property
  // have six.
  static void activation(const Path& path, const std::string& text, PomActivation& a) {
    const auto& last = path.back();
    if (path.size() == 5) {
      if (last == "activeByDefault") a.activeByDefault = text;
      if (last == "jdk") a.jdk = text;
    } else if (path.size() == 6 && path[4] == "os") {
      if (last == "name") a.osName = text;
      if (last == "family") a.osFamily = text;
      if (last == "arch") a.osArch = text;
      if (last == "version") a.osVersion = text;
    } else if (path.size() == 6 && path[4] == "property") {
      if (last == "name") a.propertyName = text;
      if (last == "value") a.propertyValue = text;
    }
  }

  void section(const Path& path, std::size_t base, const std::string& text,
               std::vector<PomDependency>& deps, std::vector<PomDependency>& managed,
               std::vector<std::pair<std::string, std::string>>& props) {
    const auto& last = path.back();
    if (path.size() == base + 2 && path[base] == "properties") {
      // Any element name is a property name. The list keeps document order and repeated names, so
      // the choice between duplicates is left to its reader.
      props.emplace_back(last, text);
      return;
    }
    // The children ended before their dependency does, so dep_ is complete when it is moved into
    // the list.
    if (tailIs(path, base, {"dependencies", "dependency"})) {
      deps.push_back(std::move(dep_));
      return;
    }
    if (tailIs(path, base, {"dependencyManagement", "dependencies", "dependency"})) {
      managed.push_back(std::move(dep_));
      return;
    }
    if (isDependencyPart(path, base, {"exclusions", "exclusion", last}) &&
        !dep_.exclusions.empty()) {
      auto& ex = dep_.exclusions.back();
      // An empty element counts as the wildcard "*".
      if (last == "groupId") ex.organization = text.empty() ? "*" : text;
      if (last == "artifactId") ex.name = text.empty() ? "*" : text;
      return;
    }
    // Matches direct children only, so the groupId of an exclusion cannot overwrite that of its
    // dependency.
    if (isDependencyPart(path, base, {last})) {
      if (last == "groupId") dep_.groupId = text;
      if (last == "artifactId") dep_.artifactId = text;
      if (last == "version") dep_.version = text;
      if (last == "scope") dep_.scope = text;
      if (last == "type") dep_.type = text;
      if (last == "classifier") dep_.classifier = text;
      // Only the exact text "true" counts; an unresolved "${...}" gives false.
      if (last == "optional") dep_.optional = text == "true";
    }
  }

  // The dependency being read, for whichever list it ends up in. One is enough because
  // dependencies do not nest.
  PomDependency dep_;
};

// Collects the versions and snapshot details of a metadata file. The parts of a snapshotVersion
// end before the element itself does, so they wait in three strings until it closes.
class MetadataHandler final : public XmlHandler {
 public:
  MavenMetadata meta;
  void end(const Path& path, const std::string& raw) override {
    if (path.size() == 4 && path[1] == "versioning" && path[2] == "snapshot") {
      if (path[3] == "timestamp") meta.snapshotTimestamp = xmlTrim(raw);
      if (path[3] == "buildNumber") meta.snapshotBuildNumber = xmlTrim(raw);
    }
    if (path.size() == 5 && path[1] == "versioning" && path[2] == "snapshotVersions") {
      if (path[4] == "classifier") classifier_ = xmlTrim(raw);
      if (path[4] == "extension") extension_ = xmlTrim(raw);
      if (path[4] == "value") value_ = xmlTrim(raw);
    }
    if (path.size() == 4 && path[1] == "versioning" && path[2] == "snapshotVersions" &&
        path[3] == "snapshotVersion") {
      // A file without a classifier is stored under the empty string, and a repeated pair keeps
      // the later value.
      meta.snapshotVersions[{classifier_, extension_}] = value_;
      // Without the reset, an entry that has no classifier would take over the previous entry's.
      classifier_.clear();
      extension_.clear();
      value_.clear();
    }
    if (path.size() == 3 && path[1] == "versioning" && path[2] == "release")
      meta.release = xmlTrim(raw);
    if (path.size() == 4 && path[1] == "versioning" && path[2] == "versions" &&
        path[3] == "version")
      meta.versions.push_back(xmlTrim(raw));
  }

 private:
  std::string classifier_, extension_, value_;
};

}  // namespace

std::variant<Pom, std::string> parsePom(std::string_view text) {
  PomHandler h;
  // The string in the result means failure, and a syntax error takes precedence over a missing
  // project element.
  if (auto err = parseXml(text, h)) return *err;
  if (!h.sawProject) return std::string("no project element");
  // A member of a local object is not moved implicitly, so without std::move the whole Pom would
  // be copied.
  return std::move(h.pom);
}

std::optional<std::string> MavenMetadata::snapshotValue(const std::string& classifier,
                                                        const std::string& extension,
                                                        const std::string& baseVersion) const {
  // A value listed for exactly this classifier and extension wins; the timestamp and build number
  // serve only as the fallback and must both be present.
  if (auto it = snapshotVersions.find({classifier, extension}); it != snapshotVersions.end())
    return it->second;
  if (!snapshotTimestamp || !snapshotBuildNumber) return std::nullopt;
  const std::string suffix = "SNAPSHOT";
  std::string base = baseVersion;
  if (base.size() >= suffix.size() &&
      base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    base.erase(base.size() - suffix.size());
  // The dash before SNAPSHOT stays in the base: "1.0-SNAPSHOT" with timestamp T and build number 7
  // gives "1.0-T-7".
  return base + *snapshotTimestamp + "-" + *snapshotBuildNumber;
}

std::variant<MavenMetadata, std::string> parseMavenMetadata(std::string_view text) {
  MetadataHandler h;
  if (auto err = parseXml(text, h)) return *err;
  return std::move(h.meta);
}

}  // namespace vantle::resolver
