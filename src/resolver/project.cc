/*
 * Turns one parsed POM into a Project by layering properties from the parent, the POM itself, its
 * active profiles and its coordinates, then filling placeholders from the result.
 * buildMavenProject asks projectOf for the parent first, settles the coordinates, gathers raw
 * dependencies, replaces import-scoped entries with the BOMs' contents, and last merges management
 * into the dependencies. When POMs are missing it returns their names in BuildNeeds; no state
 * survives the call, so a later call starts from the beginning. Unfilled entries are kept beside
 * the finished ones, because a child POM fills them from its own properties.
 */
#include "resolver/project.h"

#include <algorithm>
#include <cctype>

#include "base/system_properties.h"
#include "resolver/version.h"
#include "resolver/xml_events.h"

namespace vantle::resolver {

namespace {

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so each char passes through unsigned
  // char first.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

using Props = std::map<std::string, std::string>;

// Substitution with cycle detection; `depth` bounds the nesting.
std::string substitute(const std::string& text, const Props& props,
                       std::vector<std::string>& active) {
  if (text.find("${") == std::string::npos) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find("${", i);
    if (open == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    // The first closing brace ends the name, so "${a${b}}" looks up "a${b". Without a closing
    // brace the rest of the text is copied literally.
    const auto close = text.find('}', open + 2);
    if (close == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, open - i);
    const std::string name = text.substr(open + 2, close - open - 2);
    auto it = props.find(name);
    const bool cycle = std::find(active.begin(), active.end(), name) != active.end();
    // With a=${b} and b=${a}, expanding ${a} pushes a, then b, then meets a again and yields the
    // literal text ${a}. The limit of 64 active names bounds the recursion for long chains that
    // never repeat a name.
    if (it == props.end() || cycle || active.size() >= 64) {
      out.append(text, open, close - open + 1);  // left as written
    } else {
      // A name is active only while its own value is being expanded, so using the same property
      // twice in one text is not taken for a cycle.
      active.push_back(name);
      out += substitute(it->second, props, active);
      active.pop_back();
    }
    i = close + 1;
  }
  return out;
}

std::string sub(const std::string& text, const Props& props) {
  std::vector<std::string> active;
  return substitute(text, props, active);
}

// Trimming follows substitution, so whitespace brought in by a property value goes too. The work
// is done on a copy: callers keep the entry with its placeholders for children to fill.
PomDependency interpolate(const PomDependency& d, const Props& props) {
  PomDependency r = d;
  r.groupId = xmlTrim(sub(d.groupId, props));
  r.artifactId = xmlTrim(sub(d.artifactId, props));
  r.version = xmlTrim(sub(d.version, props));
  r.scope = xmlTrim(sub(d.scope, props));
  r.type = xmlTrim(sub(d.type, props));
  r.classifier = xmlTrim(sub(d.classifier, props));
  for (auto& e : r.exclusions) {
    e.organization = sub(e.organization, props);
    e.name = sub(e.name, props);
  }
  return r;
}

// The initialiser is positional and must follow the field order of Dependency. The closing empty
// string is ivyConfiguration, which a POM dependency does not have.
Dependency toDependency(const PomDependency& d) {
  return Dependency{{d.groupId, d.artifactId},
                    d.version,
                    d.scope,
                    d.type,
                    d.classifier,
                    d.optional,
                    d.exclusions,
                    ""};
}

// An empty type counts as jar, so an entry without a type and one that spells out jar both give
// "g:a:jar:". Pass interpolated entries, otherwise a placeholder and its value would give
// different keys.
std::string rawKey(const PomDependency& d) {
  return d.groupId + ":" + d.artifactId + ":" + (d.type.empty() ? "jar" : d.type) + ":" +
         d.classifier;
}

// An absent condition passes, so callers can chain all conditions without checking which are
// given. A leading "!" inverts the test of the remainder: "!amd64" holds when the test fails for
// "amd64".
bool negatable(const std::optional<std::string>& cond,
               const std::function<bool(const std::string&)>& test) {
  if (!cond) return true;
  if (!cond->empty() && cond->front() == '!') return !test(cond->substr(1));
  return test(*cond);
}

// A spec opening with a bracket or parenthesis is a version range, and one that does not parse
// matches nothing. Otherwise a whole leading part must match: "17" accepts 17 and 17.0.2, but "1"
// does not accept 17, because a dot or underscore has to follow.
bool jdkMatches(const std::string& spec, const std::string& jdk) {
  if (!spec.empty() && (spec.front() == '[' || spec.front() == '(')) {
    auto c = parseVersionConstraint(spec);
    return c && c->interval.contains(Version(jdk));
  }
  return negatable(spec, [&](const std::string& p) {
    return jdk == p || jdk.rfind(p + ".", 0) == 0 || jdk.rfind(p + "_", 0) == 0;
  });
}

// Compares by substring of the lowercased OS name. "unix" is defined by exclusion, so Linux and
// Mac names both belong to it. An unknown family gives false, which a leading "!" handled in
// negatable turns into true.
bool familyMatches(const std::string& family, const std::string& osName) {
  const auto f = lower(family);
  const auto n = lower(osName);
  if (f == "unix")
    return n.find("windows") == std::string::npos && n.find("os/2") == std::string::npos;
  if (f == "windows") return n.find("windows") != std::string::npos;
  if (f == "mac") return n.find("mac") != std::string::npos;
  if (f == "linux") return n.find("linux") != std::string::npos;
  return false;
}

// ownProps holds just the properties this POM declares, because activation is decided before the
// parent's and the profiles' properties are merged in. The conditions given must all hold.
bool profileActive(const PomProfile& p, const Props& ownProps, const ActivationEnv& env) {
  if (!p.activation) return false;
  const auto& a = *p.activation;
  // "true" activates the profile at once, before its other conditions are looked at.
  if (a.activeByDefault && xmlTrim(*a.activeByDefault) == "true") return true;
  if (!a.hasConditions()) return false;
  if (a.jdk && !jdkMatches(*a.jdk, env.jdkVersion)) return false;
  auto ci = [](const std::string& want, const std::string& have) {
    return lower(want) == lower(have);
  };
  if (!negatable(a.osName, [&](const std::string& v) { return ci(v, env.osName); })) return false;
  if (!negatable(a.osFamily, [&](const std::string& v) { return familyMatches(v, env.osName); }))
    return false;
  if (!negatable(a.osArch, [&](const std::string& v) { return ci(v, env.osArch); })) return false;
  if (!negatable(a.osVersion, [&](const std::string& v) { return ci(v, env.osVersion); }))
    return false;
  // The property condition is tested last, so its result is the answer. A name such as "!debug"
  // asks that debug be undeclared, and propertyValue is then ignored.
  if (a.propertyName) {
    const std::string& name = *a.propertyName;
    if (!name.empty() && name.front() == '!') return !ownProps.count(name.substr(1));
    auto it = ownProps.find(name);
    if (!a.propertyValue || a.propertyValue->empty()) return it != ownProps.end();
    const std::string& value = *a.propertyValue;
    // A negated value also holds for an absent property: with "!prod", an unset property or "dev"
    // passes and "prod" fails.
    if (value.front() == '!') return it == ownProps.end() || it->second != value.substr(1);
    return it != ownProps.end() && it->second == value;
  }
  return true;
}

// One entry per key, the first one winning field by field.
std::vector<Dependency> mergeManaged(const std::vector<PomDependency>& entries) {
  std::vector<Dependency> out;
  // Holds positions, not pointers, because push_back may move the elements of out.
  std::map<std::string, std::size_t> index;
  for (const auto& e : entries) {
    const auto d = toDependency(e);
    const auto key = managedKey(d);
    auto it = index.find(key);
    if (it == index.end()) {
      index.emplace(key, out.size());
      out.push_back(d);
      continue;
    }
    auto& m = out[it->second];
    // Later duplicates only fill gaps. An entry with no version and scope test, followed by one
    // with 1.2 and compile, ends up as 1.2 and test, in the place of the first.
    if (m.version.empty()) m.version = d.version;
    if (m.scope.empty()) m.scope = d.scope;
    if (m.exclusions.empty()) m.exclusions = d.exclusions;
  }
  return out;
}

bool badCoordinate(const std::string& s) { return s.find_first_of("/\\") != std::string::npos; }

}  // namespace

ActivationEnv ActivationEnv::system() {
  ActivationEnv env;
  // A property that is not set leaves the default from ActivationEnv in place.
  if (auto v = base::systemProperty("os.name")) env.osName = *v;
  if (auto v = base::systemProperty("os.arch")) env.osArch = *v;
  if (auto v = base::systemProperty("os.version")) env.osVersion = *v;
  return env;
}

std::string managedKey(const Dependency& d) {
  return d.module.organization + ":" + d.module.name + ":" + (d.type.empty() ? "jar" : d.type) +
         ":" + d.classifier;
}

std::string substituteProperties(const std::string& text, const Props& props) {
  return sub(text, props);
}

std::variant<std::shared_ptr<const Project>, std::string, BuildNeeds> buildMavenProject(
    const ModuleVersion& requested, const Pom& pom, const ProjectLookup& projectOf,
    const std::vector<ModuleVersion>& chain, const ActivationEnv& env) {
  BuildNeeds needs;
  std::vector<ModuleVersion> inner = chain;
  inner.push_back(requested);

  std::shared_ptr<const Project> parent;
  if (pom.parent) {
    if (pom.parent->groupId.empty()) return std::string("Parent organization missing");
    if (pom.parent->version.empty()) return std::string("No parent version found");
    const ModuleVersion pmv{{pom.parent->groupId, pom.parent->artifactId}, pom.parent->version};
    // inner ends with this module, so a POM naming itself as parent is caught as well. If A has
    // parent B and B has parent A, building B sees inner = A, B and reports "A -> B -> A".
    if (std::find(inner.begin(), inner.end(), pmv) != inner.end()) {
      std::string cycle;
      for (const auto& mv : inner) cycle += mv.text() + " -> ";
      return "Parent cycle: " + cycle + pmv.text();
    }
    auto r = projectOf(pmv, inner);
    if (auto* e = std::get_if<std::string>(&r)) return "Error in parent " + pmv.text() + ": " + *e;
    if (auto* n = std::get_if<BuildNeeds>(&r))
      needs.missing.insert(n->missing.begin(), n->missing.end());
    else
      parent = std::get<std::shared_ptr<const Project>>(r);
  }
  // Returns before any BOM is looked up, since a BOM's version may come from a property that the
  // parent defines.
  if (!needs.missing.empty()) return needs;

  // Group and version fall back to the parent's; the artifactId is never inherited.
  std::string groupId = pom.groupId.empty() && pom.parent ? pom.parent->groupId : pom.groupId;
  std::string version = pom.version.empty() && pom.parent ? pom.parent->version : pom.version;
  if (groupId.empty()) return std::string("No organization found");
  if (pom.artifactId.empty()) return std::string("No artifactId found");
  if (version.empty()) return std::string("No version found");

  Props own;
  for (const auto& [k, v] : pom.properties) own[k] = v;
  std::vector<const PomProfile*> active;
  for (const auto& p : pom.profiles)
    if (profileActive(p, own, env)) active.push_back(&p);

  // Later writes win: parent, then this POM, then active profiles in file order, then the built-in
  // coordinates set below.
  Props props = parent ? parent->properties : Props{};
  for (const auto& [k, v] : own) props[k] = v;
  for (const auto* p : active)
    for (const auto& [k, v] : p->properties) props[k] = v;
  const std::string packaging = pom.packaging.value_or("jar");
  auto setBuiltIns = [&](const std::string& g, const std::string& a, const std::string& v) {
    for (const char* prefix : {"project.", "pom.", ""}) {
      props[std::string(prefix) + "groupId"] = g;
      props[std::string(prefix) + "artifactId"] = a;
      props[std::string(prefix) + "version"] = v;
    }
    props["project.packaging"] = packaging;
    if (pom.parent) {
      for (const char* prefix : {"project.parent.", "parent."}) {
        props[std::string(prefix) + "groupId"] = pom.parent->groupId;
        props[std::string(prefix) + "artifactId"] = pom.parent->artifactId;
        props[std::string(prefix) + "version"] = pom.parent->version;
      }
    }
  };
  // Built-ins are set twice. The first pass makes the raw coordinates available while they are
  // themselves substituted; the second stores the results. With minor=2, version "1.${minor}"
  // becomes "1.2", and ${project.version} then yields "1.2" directly.
  setBuiltIns(groupId, pom.artifactId, version);
  groupId = xmlTrim(sub(groupId, props));
  const std::string artifactId = xmlTrim(sub(pom.artifactId, props));
  version = xmlTrim(sub(version, props));
  setBuiltIns(groupId, artifactId, version);
  // Checked after substitution, because a property value can bring in a slash that the raw text
  // lacks.
  if (badCoordinate(groupId) || badCoordinate(artifactId) || badCoordinate(version))
    return "Invalid coordinates " + groupId + ":" + artifactId + ":" + version;
  if (groupId != requested.module.organization || artifactId != requested.module.name)
    return "Wrong module returned (expected: " + requested.module.text() + ", got: " + groupId +
           ":" + artifactId + ")";

  // This POM's own coordinates, for what children inherit.
  Props statics;
  for (const char* prefix : {"project.", "pom."}) {
    statics[std::string(prefix) + "groupId"] = groupId;
    statics[std::string(prefix) + "artifactId"] = artifactId;
    statics[std::string(prefix) + "version"] = version;
  }

  // Own dependencies: active profiles' first (last profile first), then the
  // POM's own unless a profile declares the same key.
  std::vector<PomDependency> rawDeps;
  std::set<std::string> profileKeys;
  for (auto it = active.rbegin(); it != active.rend(); ++it)
    for (const auto& d : (*it)->dependencies) {
      // The raw entry is stored, while the interpolated copy serves only for the key. If a profile
      // declares g:a, the POM's own g:a with type jar is dropped, whatever its version.
      rawDeps.push_back(d);
      profileKeys.insert(rawKey(interpolate(d, props)));
    }
  for (const auto& d : pom.dependencies)
    if (!profileKeys.count(rawKey(interpolate(d, props)))) rawDeps.push_back(d);
  std::vector<PomDependency> rawManaged;
  // Profile entries go ahead of the POM's own, so mergeManaged prefers their versions and scopes.
  for (const auto* p : active)
    rawManaged.insert(rawManaged.end(), p->dependencyManagement.begin(),
                      p->dependencyManagement.end());
  rawManaged.insert(rawManaged.end(), pom.dependencyManagement.begin(),
                    pom.dependencyManagement.end());

  // Imported BOMs, in declaration order.
  std::vector<PomDependency> imported;
  std::string importError;
  auto importsOf = [&](std::vector<PomDependency>& list) {
    std::vector<PomDependency> kept;
    for (auto& d : list) {
      const auto full = interpolate(d, props);
      // The scope is read from the interpolated copy, so a property may supply "import". Entries
      // that stay are kept raw.
      if (full.scope != "import") {
        kept.push_back(d);
        continue;
      }
      const ModuleVersion bom{{full.groupId, full.artifactId}, full.version};
      auto r = projectOf(bom, inner);
      if (auto* e = std::get_if<std::string>(&r)) {
        // Only the first error is kept, and the loop goes on so that one pass gathers the missing
        // POMs of all imports.
        if (importError.empty()) importError = "Error importing " + bom.text() + ": " + *e;
      } else if (auto* n = std::get_if<BuildNeeds>(&r)) {
        needs.missing.insert(n->missing.begin(), n->missing.end());
      } else {
        // Takes the BOM's finished managed list, which was already built with the BOM's own
        // properties, parent and imports.
        for (const auto& m : std::get<std::shared_ptr<const Project>>(r)->managed) {
          PomDependency pd{m.module.organization, m.module.name, m.version,   m.scope, m.type,
                           m.classifier,          m.optional,    m.exclusions};
          imported.push_back(pd);
        }
      }
    }
    list = std::move(kept);
  };
  importsOf(rawManaged);
  importsOf(rawDeps);
  // An import error outranks missing POMs, so nothing more is fetched for a project that has
  // already failed.
  if (!importError.empty()) return importError;
  if (!needs.missing.empty()) return needs;

  auto project = std::make_shared<Project>();
  project->module = {groupId, artifactId};
  project->version = version;
  project->packaging = pom.packaging
                           ? std::optional<std::string>(xmlTrim(sub(*pom.packaging, props)))
                           : std::nullopt;
  // For a POM at 1.0, ${project.version} in a managed entry is fixed to 1.0 here and stays so in
  // children. Other placeholders, such as ${lib.version}, are left for the child.
  for (const auto& d : rawManaged) {
    auto s = d;
    s = interpolate(s, statics);
    project->inheritedManaged.push_back(s);
  }
  // The order sets the priority, as mergeManaged lets the first entry win: own entries, then BOMs,
  // then the parent's.
  project->inheritedManaged.insert(project->inheritedManaged.end(), imported.begin(),
                                   imported.end());
  if (parent)
    project->inheritedManaged.insert(project->inheritedManaged.end(),
                                     parent->inheritedManaged.begin(),
                                     parent->inheritedManaged.end());
  std::vector<PomDependency> managedFull;
  // Inherited entries are filled from this POM's properties. If the parent sets lib.version to 1
  // and this POM sets it to 2, the parent's ${lib.version} becomes 2 here.
  for (const auto& d : project->inheritedManaged) managedFull.push_back(interpolate(d, props));
  project->managed = mergeManaged(managedFull);

  project->inheritedDependencies = rawDeps;
  if (parent)
    project->inheritedDependencies.insert(project->inheritedDependencies.end(),
                                          parent->inheritedDependencies.begin(),
                                          parent->inheritedDependencies.end());
  // The map points into project->managed, which must not change while the map is in use.
  std::map<std::string, const Dependency*> byKey;
  for (const auto& m : project->managed) byKey.emplace(managedKey(m), &m);
  for (const auto& raw : project->inheritedDependencies) {
    auto d = toDependency(interpolate(raw, props));
    if (auto it = byKey.find(managedKey(d)); it != byKey.end()) {
      const auto& m = *it->second;
      // A version or scope written on the dependency beats the managed one, whereas exclusions
      // from both sides add up.
      if (d.version.empty()) d.version = m.version;
      if (d.scope.empty()) d.scope = m.scope;
      d.exclusions.insert(d.exclusions.end(), m.exclusions.begin(), m.exclusions.end());
      d.optional = d.optional || m.optional;
    }
    project->dependencies.push_back(std::move(d));
  }
  if (pom.relocation) {
    // Parts the relocation leaves out keep this module's values: org.old:lib:1.0 relocated with
    // only the group org.new gives org.new:lib:1.0.
    const auto& r = *pom.relocation;
    Dependency rel;
    rel.module.organization = r.groupId.empty() ? groupId : xmlTrim(sub(r.groupId, props));
    rel.module.name = r.artifactId.empty() ? artifactId : xmlTrim(sub(r.artifactId, props));
    rel.version = r.version.empty() ? version : xmlTrim(sub(r.version, props));
    project->relocation = rel;
  }
  // Moved last because the steps above still read props. Children start from this map as their
  // lowest layer.
  project->properties = std::move(props);
  return std::shared_ptr<const Project>(std::move(project));
}

}  // namespace vantle::resolver
