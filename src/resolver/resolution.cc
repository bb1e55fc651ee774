#include "resolver/resolution.h"

#include <algorithm>
#include <deque>
#include <set>

#include "resolver/descriptors.h"
#include "resolver/local_files.h"
#include "resolver/publications.h"
#include "resolver/reconcile.h"

namespace vantle::resolver {

namespace {

constexpr const char* kCantDownload = "coursier.error.ResolutionError$CantDownloadModule";
constexpr const char* kSeveral = "coursier.error.ResolutionError$Several";
constexpr const char* kConflict = "coursier.error.ResolutionError$ConflictingDependencies";
constexpr const char* kMaxIterations = "coursier.error.ResolutionError$MaximumIterationReached";
constexpr const char* kFetchError = "coursier.error.FetchError$DownloadingArtifacts";

bool globMatch(std::string_view pattern, std::string_view text) {
  if (pattern == "*") return true;
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  const auto prefix = pattern.substr(0, star);
  if (text.substr(0, prefix.size()) != prefix) return false;
  const auto rest = pattern.substr(star + 1);
  for (std::size_t i = prefix.size(); i <= text.size(); ++i)
    if (globMatch(rest, text.substr(i))) return true;
  return false;
}

bool excluded(const std::vector<Exclusion>& exclusions, const Module& m) {
  return std::any_of(exclusions.begin(), exclusions.end(), [&](const Exclusion& e) {
    return globMatch(e.organization, m.organization) && globMatch(e.name, m.name);
  });
}

std::string serialize(const std::vector<Exclusion>& ex) {
  std::string s;
  for (const auto& e : ex) s += e.organization + ":" + e.name + ",";
  return s;
}

std::vector<Exclusion> unite(std::vector<Exclusion> a, const std::vector<Exclusion>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

bool isSubset(const std::vector<Exclusion>& small, const std::vector<Exclusion>& big) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

// What a POM's dependency management forces on the subtree below it.
struct Override {
  std::string version;
  std::vector<Exclusion> exclusions;
};
struct Overrides {
  std::map<std::string, Override> entries;
  std::string id;
};
using OverridesPtr = std::shared_ptr<const Overrides>;

struct Node {
  Dependency dep;
  std::string configuration = kRootConfiguration;
  std::vector<Exclusion> exclusions;  // sorted, for the subtree below
  OverridesPtr overrides;
  std::string key() const {
    return dep.module.text() + "|" + dep.version + "|" + dep.type + "|" + dep.classifier + "|" +
           configuration + "|" + serialize(exclusions) + "|" + (overrides ? overrides->id : "");
  }
};

}  // namespace

struct Resolver::Impl {
  const FileCache& cache;
  std::vector<Repository> repos;
  ResolveOptions options;

  DescriptorStore store;
  std::map<ModuleVersion, std::variant<std::shared_ptr<const Project>, std::string>> built;
  std::map<std::string, OverridesPtr> interned;
  std::map<std::pair<const Overrides*, const Project*>, OverridesPtr> overridesBelow;

  Impl(const FileCache& c, std::vector<Repository> r, ResolveOptions o)
      : cache(c), repos(std::move(r)), options(std::move(o)), store(cache, repos) {}

  // Why a module could not be had: one line per repository.
  static std::string notFoundText(const DescriptorStore::Fetched& f) {
    std::string msg;
    for (const auto& e : f.errors) msg += (msg.empty() ? "" : "\n  ") + e;
    return msg;
  }

  // The project of a module at a version; records what still has to be fetched.
  std::variant<std::shared_ptr<const Project>, std::string, BuildNeeds> project(
      const ModuleVersion& mv, const std::vector<ModuleVersion>& chain) {
    if (auto it = built.find(mv); it != built.end()) {
      if (auto* p = std::get_if<std::shared_ptr<const Project>>(&it->second)) return *p;
      return std::get<std::string>(it->second);
    }
    const auto* f = store.find(mv);
    if (!f) return BuildNeeds{{mv}};
    if (f->ivyProject) return built[mv] = f->ivyProject, f->ivyProject;
    if (!f->pom) return built[mv] = notFoundText(*f), notFoundText(*f);
    const auto& pomOrError = *f->pom;
    if (auto* err = std::get_if<std::string>(&pomOrError)) return *err;
    auto r = buildMavenProject(
        mv, std::get<Pom>(pomOrError),
        [this](const ModuleVersion& m, const std::vector<ModuleVersion>& c) {
          return project(m, c);
        },
        chain, options.activation);
    if (auto* p = std::get_if<std::shared_ptr<const Project>>(&r))
      built[mv] = *p;
    else if (auto* e = std::get_if<std::string>(&r))
      built[mv] = *e;
    return r;
  }

  std::size_t repoOf(const ModuleVersion& mv) const {
    const auto* f = store.find(mv);
    return f ? f->repo : 0;
  }

  OverridesPtr intern(Overrides o) {
    std::string id;
    for (const auto& [k, v] : o.entries)
      id += k + "=" + v.version + "/" + serialize(v.exclusions) + ";";
    auto it = interned.find(id);
    if (it != interned.end()) return it->second;
    o.id = std::to_string(interned.size());
    auto p = std::make_shared<const Overrides>(std::move(o));
    interned.emplace(id, p);
    return p;
  }

  // The overrides below a project: those from above first, then the
  // project's own dependency management filling what they leave empty.
  OverridesPtr childOverrides(const OverridesPtr& above, const Project& p) {
    if (p.managed.empty()) return above;
    // Every round walks the graph again: the same pair gives the same result.
    const auto memoKey = std::make_pair(above.get(), &p);
    if (auto it = overridesBelow.find(memoKey); it != overridesBelow.end()) return it->second;
    auto result = mergeOverrides(above, p);
    overridesBelow.emplace(memoKey, result);
    return result;
  }

  OverridesPtr mergeOverrides(const OverridesPtr& above, const Project& p) {
    Overrides o = above ? *above : Overrides{};
    std::map<std::string, std::string> direct;
    for (const auto& d : p.dependencies) direct.emplace(managedKey(d), d.version);
    bool changed = false;
    for (const auto& m : p.managed) {
      Override entry{m.version, m.exclusions};
      if (auto d = direct.find(managedKey(m)); d != direct.end() && d->second != m.version)
        entry.version.clear();  // the POM itself asks another version: only exclusions go down
      auto [it, inserted] = o.entries.emplace(managedKey(m), entry);
      if (inserted) {
        changed = true;
        continue;
      }
      if (it->second.version.empty() && !entry.version.empty()) {
        it->second.version = entry.version;
        changed = true;
      }
      if (it->second.exclusions.empty() && !entry.exclusions.empty()) {
        it->second.exclusions = entry.exclusions;
        changed = true;
      }
    }
    if (!changed) return above;
    return intern(std::move(o));
  }

  std::vector<Node> children(const Node& n, const Project& p) {
    std::vector<Node> out;
    if (p.relocation) {
      Node c = n;
      c.dep.module = p.relocation->module;
      c.dep.version = p.relocation->version;
      out.push_back(c);
      return out;
    }
    if (p.ivy) return ivyChildren(n, p);
    const OverridesPtr below = childOverrides(n.overrides, p);
    for (const auto& d : p.dependencies) {
      if (!(d.scope.empty() || d.scope == "compile" || d.scope == "runtime")) continue;
      if (d.optional) continue;
      if (excluded(n.exclusions, d.module)) continue;
      Node c;
      c.dep = d;
      c.exclusions = unite(n.exclusions, d.exclusions);
      if (n.overrides) {
        if (auto o = n.overrides->entries.find(managedKey(d)); o != n.overrides->entries.end()) {
          if (!o->second.version.empty()) c.dep.version = o->second.version;
          c.exclusions = unite(c.exclusions, o->second.exclusions);
        }
      }
      c.overrides = below;
      out.push_back(std::move(c));
    }
    return out;
  }

  std::vector<Node> ivyChildren(const Node& n, const Project& p) {
    std::vector<Node> out;
    const auto active = ivyActiveConfigurations(p, n.configuration);
    for (const auto& d : p.dependencies) {
      if (excluded(n.exclusions, d.module)) continue;
      auto target = ivyTargetConfiguration(d.ivyConfiguration, active);
      if (!target) continue;
      Node c;
      c.dep = d;
      c.configuration = *target;
      c.exclusions = unite(n.exclusions, d.exclusions);
      c.overrides = n.overrides;
      out.push_back(std::move(c));
    }
    return out;
  }

  struct Closure {
    std::set<ModuleVersion> missingPoms;
    std::set<Module> missingMetadata;
    std::vector<Module> moduleOrder;
    std::map<Module, std::vector<std::string>> constraints;
    std::map<ModuleVersion, std::string> errors;
    std::vector<ModuleVersion> errorOrder;
  };

  // The concrete version a constraint text stands for: itself when it is a
  // plain version, else the best available version in its interval.
  std::optional<std::string> concrete(const Module& m, const std::string& constraint, Closure& c) {
    auto parsed = parseVersionConstraint(constraint);
    if (!parsed || parsed->preferred) return constraint;
    return fromInterval(m, parsed->interval, constraint, c);
  }

  std::optional<std::string> fromInterval(const Module& m, const VersionInterval& itv,
                                          const std::string& shown, Closure& c) {
    const auto* meta = store.metadataOf(m);
    if (!meta) {
      c.missingMetadata.insert(m);
      return std::nullopt;
    }
    std::vector<std::string> candidates;
    if (auto* versionsOf = std::get_if<MavenMetadata>(meta)) {
      if (versionsOf->release && itv.contains(Version(*versionsOf->release)))
        candidates.push_back(*versionsOf->release);
      std::vector<Version> vs;
      for (const auto& v : versionsOf->versions)
        if (itv.contains(Version(v))) vs.emplace_back(v);
      std::sort(vs.begin(), vs.end(), [](const Version& a, const Version& b) { return b < a; });
      for (const auto& v : vs) candidates.push_back(v.repr());
    }
    for (const auto& v : candidates) {
      const ModuleVersion mv{m, v};
      const auto* f = store.find(mv);
      if (!f) {
        c.missingPoms.insert(mv);
        return std::nullopt;
      }
      if (f->pom || f->ivyProject) return v;
    }
    const ModuleVersion bad{m, shown};
    if (!c.errors.count(bad)) {
      c.errorOrder.push_back(bad);
      std::string msg = "No version available in " + intervalText(itv);
      if (auto* err = std::get_if<std::string>(meta)) msg += *err;
      c.errors[bad] = "Error downloading " + bad.text() + "\n  " + msg;
    }
    return std::nullopt;
  }

  // Grows the dependency set from the roots at the given versions.
  Closure closure(const std::vector<Node>& roots, const std::map<Module, std::string>& versions) {
    Closure c;
    std::set<std::string> seen;
    std::deque<Node> queue(roots.begin(), roots.end());
    for (const auto& r : roots) seen.insert(r.key());
    while (!queue.empty()) {
      Node n = std::move(queue.front());
      queue.pop_front();
      auto& cs = c.constraints[n.dep.module];
      if (cs.empty()) c.moduleOrder.push_back(n.dep.module);
      if (std::find(cs.begin(), cs.end(), n.dep.version) == cs.end()) cs.push_back(n.dep.version);
      std::optional<std::string> v;
      if (auto it = versions.find(n.dep.module); it != versions.end())
        v = it->second;
      else
        v = concrete(n.dep.module, n.dep.version, c);
      if (!v) continue;
      const ModuleVersion mv{n.dep.module, *v};
      auto p = project(mv, {});
      if (auto* needs = std::get_if<BuildNeeds>(&p)) {
        c.missingPoms.insert(needs->missing.begin(), needs->missing.end());
        continue;
      }
      if (auto* err = std::get_if<std::string>(&p)) {
        if (!c.errors.count(mv)) {
          c.errorOrder.push_back(mv);
          c.errors[mv] = "Error downloading " + mv.text() + "\n  " + *err;
        }
        continue;
      }
      for (auto& child : children(n, *std::get<std::shared_ptr<const Project>>(p))) {
        if (seen.insert(child.key()).second) queue.push_back(std::move(child));
      }
    }
    return c;
  }

  Resolution resolve(const std::vector<Dependency>& rootDeps) {
    std::vector<Node> roots;
    for (const auto& d : rootDeps) {
      Node n;
      n.dep = d;
      n.exclusions = unite({}, d.exclusions);
      roots.push_back(std::move(n));
    }
    std::map<Module, std::string> versions;
    for (int iteration = 0;; ++iteration) {
      if (iteration >= options.maxIterations)
        throw ResolutionError(kMaxIterations, "Maximum number of iterations reached");
      Closure c = closure(roots, versions);
      if (!c.missingPoms.empty() || !c.missingMetadata.empty()) {
        store.fetchAll(c.missingPoms, c.missingMetadata);
        continue;
      }
      std::map<Module, std::string> next;
      std::vector<std::string> conflicts;
      Closure selection;
      for (const auto& m : c.moduleOrder) {
        std::vector<VersionConstraint> parsed;
        for (const auto& text : c.constraints[m]) {
          auto p = parseVersionConstraint(text);
          parsed.push_back(p ? *p : VersionConstraint{Version(text), VersionInterval::all()});
        }
        auto r = reconcile(parsed);
        if (!r) {
          std::string line = m.text() + ":";
          for (const auto& t : c.constraints[m]) line += " " + t;
          conflicts.push_back(line);
          continue;
        }
        if (r->preferred) {
          // the text as the winning dependency wrote it
          std::string text = r->preferred->repr();
          for (const auto& t : c.constraints[m])
            if (auto p = parseVersionConstraint(t);
                p && p->preferred && *p->preferred == *r->preferred) {
              text = t;
              break;
            }
          next[m] = text;
        } else if (auto v = fromInterval(m, r->interval, intervalText(r->interval), selection)) {
          next[m] = *v;
        }
      }
      if (!conflicts.empty()) {
        std::string msg = "Conflicting dependencies:";
        for (const auto& l : conflicts) msg += "\n" + l;
        throw ResolutionError(kConflict, msg);
      }
      if (!selection.missingPoms.empty() || !selection.missingMetadata.empty()) {
        store.fetchAll(selection.missingPoms, selection.missingMetadata);
        continue;
      }
      for (const auto& mv : selection.errorOrder) {
        c.errorOrder.push_back(mv);
        c.errors[mv] = selection.errors[mv];
      }
      if (next != versions) {
        versions = std::move(next);
        continue;
      }
      if (!c.errorOrder.empty()) {
        if (c.errorOrder.size() == 1)
          throw ResolutionError(kCantDownload, c.errors[c.errorOrder[0]]);
        std::string msg;
        for (const auto& mv : c.errorOrder) msg += (msg.empty() ? "" : "\n") + c.errors[mv];
        throw ResolutionError(kSeveral, msg);
      }
      return order(roots, versions);
    }
  }

  // Breadth first from the roots over the final graph; a node is skipped when
  // one already visited has the same module, version and configuration and no
  // more exclusions.
  Resolution order(const std::vector<Node>& roots, const std::map<Module, std::string>& versions) {
    Resolution res;
    res.versions = versions;
    std::map<std::string, std::vector<std::vector<Exclusion>>> visited;
    std::deque<Node> queue(roots.begin(), roots.end());
    while (!queue.empty()) {
      Node n = std::move(queue.front());
      queue.pop_front();
      const std::string& v = versions.at(n.dep.module);
      const std::string id = n.dep.module.text() + "|" + v + "|" + n.configuration + "|" +
                             n.dep.type + "|" + n.dep.classifier;
      auto& seen = visited[id];
      if (std::any_of(seen.begin(), seen.end(),
                      [&](const auto& ex) { return isSubset(ex, n.exclusions); }))
        continue;
      seen.push_back(n.exclusions);
      const ModuleVersion mv{n.dep.module, v};
      auto p = std::get<std::shared_ptr<const Project>>(project(mv, {}));
      ResolvedDependency rd{n.dep, p, repoOf(mv), n.configuration};
      rd.dependency.version = v;
      res.dependencies.push_back(rd);
      for (auto& c : children(n, *p)) queue.push_back(std::move(c));
    }
    return res;
  }

  std::vector<std::pair<Artifact, bool>> artifactsOf(const Resolution& res) const {
    std::vector<std::pair<Artifact, bool>> out;
    std::set<std::string> seen;
    auto add = [&](std::size_t repo, const std::string& url, bool optional, bool changing) {
      if (!seen.insert(url).second) return;
      out.emplace_back(store.artifactFor(repo, url, changing), optional);
    };
    for (const auto& rd : res.dependencies) {
      const auto& p = *rd.project;
      if (p.relocation) continue;
      const bool changing = isChangingVersion(p.version);
      const auto& repo = repos[rd.repository];
      if (p.ivy) {
        const auto& ivy = std::get<IvyRepository>(repo);
        for (const auto& pub : ivyPublicationsOf(p, rd.configuration)) {
          auto vars = ivyVars(p.module, p.version);
          vars["type"] = pub.type;
          vars["artifact"] = pub.name;
          vars["ext"] = pub.ext;
          if (!pub.classifier.empty()) vars["classifier"] = pub.classifier;
          if (auto url = ivy.pattern.substitute(vars)) add(rd.repository, *url, false, changing);
        }
        continue;
      }
      const auto& maven = std::get<MavenRepository>(repo);
      for (const auto& pub : mavenPublications(p, rd.dependency)) {
        std::string fileVersion = p.version;
        if (const auto* f = store.find({p.module, p.version}); f && f->snapshot) {
          // each file of a timestamped snapshot has the version its metadata gives it
          auto v = f->snapshot->snapshotValue(pub.classifier, pub.ext, p.version);
          if (!v) v = f->snapshot->snapshotValue("", pub.ext, p.version);
          if (v) fileVersion = *v;
        }
        const std::string url =
            mavenDir(maven, p.module) + "/" + p.version + "/" + p.module.name + "-" + fileVersion +
            (pub.classifier.empty() ? "" : "-" + pub.classifier) + "." + pub.ext;
        add(rd.repository, url, pub.optional, changing);
      }
    }
    return out;
  }

  std::vector<ResolvedArtifact> fetchArtifacts(const Resolution& res) {
    const auto arts = artifactsOf(res);
    std::vector<Artifact> list;
    for (const auto& a : arts) list.push_back(a.first);
    const auto results = cache.files(list);
    std::vector<ResolvedArtifact> out;
    std::string errors;
    for (std::size_t i = 0; i < arts.size(); ++i) {
      const auto& r = results[i];
      if (r.ok()) {
        out.push_back({arts[i].first.url, absolutePath(*r.file)});
        continue;
      }
      if (arts[i].second && r.error->notFound()) continue;  // an optional file that is not there
      errors += "\n" + maskUserInfo(arts[i].first.url) + ": " + maskUserInfo(r.error->message);
    }
    if (!errors.empty())
      throw ResolutionError(kFetchError, "Error fetching artifacts:" + errors + "\n");
    return out;
  }
};

Resolver::Resolver(const FileCache& cache, std::vector<Repository> repositories,
                   ResolveOptions options)
    : impl_(std::make_unique<Impl>(cache, std::move(repositories), std::move(options))) {}

Resolver::~Resolver() = default;

Resolution Resolver::resolve(const std::vector<Dependency>& roots) { return impl_->resolve(roots); }

std::vector<ResolvedArtifact> Resolver::fetchArtifacts(const Resolution& resolution) {
  return impl_->fetchArtifacts(resolution);
}

std::vector<std::pair<Artifact, bool>> Resolver::artifactsOf(const Resolution& resolution) const {
  return impl_->artifactsOf(resolution);
}

std::vector<std::string> fetchClassPath(const FileCache& cache,
                                        const std::vector<Repository>& repositories,
                                        const ModuleVersion& module,
                                        const ResolveOptions& options) {
  Resolver resolver(cache, repositories, options);
  Dependency root;
  root.module = module.module;
  root.version = module.version;
  const auto res = resolver.resolve({root});
  std::vector<std::string> out;
  for (const auto& a : resolver.fetchArtifacts(res)) out.push_back(a.file);
  return out;
}

}  // namespace vantle::resolver
