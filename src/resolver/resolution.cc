#include "resolver/resolution.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <set>
#include <thread>

#include "resolver/cache_paths.h"
#include "resolver/ivy_module.h"
#include "resolver/local_files.h"
#include "resolver/reconcile.h"

namespace vantle::resolver {

namespace {

constexpr const char* kCantDownload = "coursier.error.ResolutionError$CantDownloadModule";
constexpr const char* kSeveral = "coursier.error.ResolutionError$Several";
constexpr const char* kConflict = "coursier.error.ResolutionError$ConflictingDependencies";
constexpr const char* kMaxIterations = "coursier.error.ResolutionError$MaximumIterationReached";
constexpr const char* kFetchError = "coursier.error.FetchError$DownloadingArtifacts";
constexpr const char* kRootConfiguration = "default(runtime)";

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

std::string typeExtension(const std::string& type) {
  static const std::set<std::string> jarTypes = {"jar",     "bundle",         "test-jar", "maven-plugin",
                                                 "eclipse-plugin", "hk2-jar", "orbit",    "scala-jar",
                                                 "ejb",     "ejb-client",     "doc",      "src"};
  return jarTypes.count(type) ? "jar" : type;
}

std::string typeClassifier(const std::string& type) {
  if (type == "test-jar") return "tests";
  if (type == "ejb-client") return "client";
  return "";
}

bool keptType(const std::string& type) {
  static const std::set<std::string> kept = {"jar",     "test-jar", "bundle",    "maven-plugin",
                                             "eclipse-plugin", "hk2-jar", "orbit", "scala-jar",
                                             "klib"};
  return kept.count(type) > 0;
}

std::string orgPath(std::string org) {
  std::replace(org.begin(), org.end(), '.', '/');
  return org;
}

bool isChangingVersion(const std::string& v) {
  return v.size() >= 8 && v.compare(v.size() - 8, 8, "SNAPSHOT") == 0;
}

std::string mavenDir(const MavenRepository& r, const Module& m) {
  return r.root + "/" + orgPath(m.organization) + "/" + m.name;
}

std::map<std::string, std::string> ivyVars(const Module& m, const std::string& version) {
  return {{"organisation", m.organization}, {"organization", m.organization},
          {"orgPath", orgPath(m.organization)}, {"module", m.name}, {"revision", version}};
}

}  // namespace

struct Resolver::Impl {
  const FileCache& cache;
  std::vector<Repository> repos;
  ResolveOptions options;

  // A POM (or ivy.xml) as fetched: where, and what it holds or why not.
  struct Fetched {
    std::optional<std::variant<Pom, std::string>> pom;  // the Maven file, or the read error
    std::shared_ptr<const Project> ivyProject;
    std::size_t repo = 0;
    std::vector<std::string> errors;  // one per repository tried, when not found
    /// A timestamped snapshot: the metadata naming its files.
    std::optional<MavenMetadata> snapshot;
  };
  std::mutex mutex;
  std::map<ModuleVersion, Fetched> fetched;
  std::map<Module, std::variant<MavenMetadata, std::string>> metadata;
  std::map<ModuleVersion, std::variant<std::shared_ptr<const Project>, std::string>> built;
  std::map<std::string, OverridesPtr> interned;
  std::map<std::pair<const Overrides*, const Project*>, OverridesPtr> overridesBelow;

  Impl(const FileCache& c, std::vector<Repository> r, ResolveOptions o)
      : cache(c), repos(std::move(r)), options(std::move(o)) {}

  Artifact artifactFor(std::size_t repo, const std::string& url, bool changing) const {
    const auto& r = repos[repo];
    if (auto* m = std::get_if<MavenRepository>(&r)) return Artifact{url, changing, true, m->authentication};
    const auto& ivy = std::get<IvyRepository>(r);
    return Artifact{url, changing, ivy.withChecksums, ivy.authentication};
  }

  std::optional<std::string> descriptorUrl(std::size_t repo, const ModuleVersion& mv) const {
    const auto& r = repos[repo];
    if (auto* m = std::get_if<MavenRepository>(&r))
      return mavenDir(*m, mv.module) + "/" + mv.version + "/" + mv.module.name + "-" + mv.version + ".pom";
    const auto& ivy = std::get<IvyRepository>(r);
    auto vars = ivyVars(mv.module, mv.version);
    vars["type"] = "ivy";
    vars["artifact"] = "ivy";
    vars["ext"] = "xml";
    return (ivy.metadataPattern ? *ivy.metadataPattern : ivy.pattern).substitute(vars);
  }

  // Looks for the descriptor in every repository, cache first. With
  // `localOnly`, nothing when it is in no cache but a remote repository may
  // have it.
  std::optional<Fetched> fetchDescriptor(const ModuleVersion& mv, bool localOnly) const {
    Fetched out;
    bool allLocal = true;
    for (const CachePass pass : {CachePass::Local, CachePass::Network}) {
      if (pass == CachePass::Network && allLocal) break;
      if (pass == CachePass::Network && localOnly) return std::nullopt;
      out.errors.clear();
      for (std::size_t i = 0; i < repos.size(); ++i) {
        auto url = descriptorUrl(i, mv);
        if (!url) {
          out.errors.push_back("no descriptor URL for " + mv.text() + " in " + describe(repos[i]));
          continue;
        }
        if (!isFileUrl(*url)) allLocal = false;
        auto r = cache.file(artifactFor(i, *url, isChangingVersion(mv.version)), pass);
        std::optional<MavenMetadata> snapshot;
        if (!r.ok() && r.error->notFound() && isChangingVersion(mv.version) &&
            std::holds_alternative<MavenRepository>(repos[i])) {
          // A timestamped snapshot: its metadata names the file.
          if (auto ts = timestampedPom(i, mv, pass)) {
            r = std::move(ts->first);
            snapshot = std::move(ts->second);
          }
        }
        if (!r.ok()) {
          out.errors.push_back(maskUserInfo(r.error->message));
          continue;
        }
        out.snapshot = std::move(snapshot);
        const std::string text = readWholeFile(*r.file).value_or("");
        if (std::holds_alternative<IvyRepository>(repos[i])) {
          auto p = parseIvyModule(text, mv);
          if (auto* err = std::get_if<std::string>(&p)) {
            out.errors.push_back(maskUserInfo(*url) + ": " + *err);
            continue;
          }
          out.ivyProject = std::get<std::shared_ptr<const Project>>(p);
        } else {
          auto pom = parsePom(text);
          if (auto* err = std::get_if<std::string>(&pom)) {
            out.errors.push_back(maskUserInfo(*url) + ": not a POM file: " + *err);
            continue;
          }
          out.pom = std::move(pom);
        }
        out.repo = i;
        out.errors.clear();
        return out;
      }
    }
    return out;
  }

  // The POM of a timestamped snapshot through the version's maven-metadata.xml.
  std::optional<std::pair<FetchResult, MavenMetadata>> timestampedPom(std::size_t repo,
                                                                       const ModuleVersion& mv,
                                                                       CachePass pass) const {
    const auto& maven = std::get<MavenRepository>(repos[repo]);
    const std::string dir = mavenDir(maven, mv.module) + "/" + mv.version;
    auto metaFile = cache.file(artifactFor(repo, dir + "/maven-metadata.xml", true), pass);
    if (!metaFile.ok()) return std::nullopt;
    auto meta = parseMavenMetadata(readWholeFile(*metaFile.file).value_or(""));
    auto* m = std::get_if<MavenMetadata>(&meta);
    if (!m) return std::nullopt;
    std::optional<std::string> value;
    for (const char* ext : {"jar", "pom", ""})
      if (!value) value = m->snapshotValue("", ext, mv.version);
    if (!value) return std::nullopt;
    auto pom = cache.file(artifactFor(repo, dir + "/" + mv.module.name + "-" + *value + ".pom", true), pass);
    if (!pom.ok()) return std::nullopt;
    return std::make_pair(std::move(pom), std::move(*m));
  }

  std::variant<MavenMetadata, std::string> fetchMetadata(const Module& m) const {
    std::vector<std::string> errors;
    for (const CachePass pass : {CachePass::Local, CachePass::Network}) {
      errors.clear();
      for (std::size_t i = 0; i < repos.size(); ++i) {
        auto* maven = std::get_if<MavenRepository>(&repos[i]);
        if (!maven) continue;
        const std::string url = mavenDir(*maven, m) + "/maven-metadata.xml";
        auto r = cache.file(artifactFor(i, url, true), pass);
        if (!r.ok()) {
          errors.push_back(maskUserInfo(r.error->message));
          continue;
        }
        auto meta = parseMavenMetadata(readWholeFile(*r.file).value_or(""));
        if (auto* err = std::get_if<std::string>(&meta)) {
          errors.push_back(maskUserInfo(url) + ": " + *err);
          continue;
        }
        return meta;
      }
    }
    std::string msg;
    for (const auto& e : errors) msg += "\n  " + e;
    return msg;
  }

  // Fetches the given descriptors and metadata files: those in the cache at
  // once, the others several at a time.
  void fetchAll(const std::set<ModuleVersion>& poms, const std::set<Module>& metas) {
    std::vector<ModuleVersion> pomList;
    for (const auto& mv : poms) {
      if (auto f = fetchDescriptor(mv, /*localOnly=*/true)) fetched[mv] = std::move(*f);
      else pomList.push_back(mv);
    }
    std::vector<Module> metaList(metas.begin(), metas.end());
    const std::size_t total = pomList.size() + metaList.size();
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < total;) {
        if (i < pomList.size()) {
          auto f = fetchDescriptor(pomList[i], /*localOnly=*/false);
          std::lock_guard<std::mutex> g(mutex);
          fetched[pomList[i]] = std::move(*f);
        } else {
          const auto& m = metaList[i - pomList.size()];
          auto meta = fetchMetadata(m);
          std::lock_guard<std::mutex> g(mutex);
          metadata[m] = std::move(meta);
        }
      }
    };
    if (total == 0) return;
    const auto threads = std::min<std::size_t>(
        total, static_cast<std::size_t>(std::max(1, cache.options().parallelDownloads)));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
  }

  // Why a module could not be had: one line per repository.
  static std::string notFoundText(const Fetched& f) {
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
    auto f = fetched.find(mv);
    if (f == fetched.end()) return BuildNeeds{{mv}};
    if (f->second.ivyProject) return built[mv] = f->second.ivyProject, f->second.ivyProject;
    if (!f->second.pom) return built[mv] = notFoundText(f->second), notFoundText(f->second);
    const auto& pomOrError = *f->second.pom;
    if (auto* err = std::get_if<std::string>(&pomOrError)) return *err;
    auto r = buildMavenProject(
        mv, std::get<Pom>(pomOrError),
        [this](const ModuleVersion& m, const std::vector<ModuleVersion>& c) { return project(m, c); },
        chain, options.activation);
    if (auto* p = std::get_if<std::shared_ptr<const Project>>(&r)) built[mv] = *p;
    else if (auto* e = std::get_if<std::string>(&r)) built[mv] = *e;
    return r;
  }

  std::size_t repoOf(const ModuleVersion& mv) const {
    auto it = fetched.find(mv);
    return it == fetched.end() ? 0 : it->second.repo;
  }

  OverridesPtr intern(Overrides o) {
    std::string id;
    for (const auto& [k, v] : o.entries) id += k + "=" + v.version + "/" + serialize(v.exclusions) + ";";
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

  // The configurations of an Ivy module that a requested one ("default(runtime)":
  // default, else runtime) stands for, with everything they extend.
  static std::set<std::string> ivyActive(const Project& p, const std::string& requested) {
    std::string conf = requested;
    std::string fallback;
    if (auto open = requested.find('('); open != std::string::npos) {
      conf = requested.substr(0, open);
      fallback = requested.substr(open + 1, requested.size() - open - 2);
    }
    if (!p.ivyConfigurations.count(conf) && !fallback.empty()) conf = fallback;
    std::set<std::string> out;
    std::vector<std::string> todo{conf};
    while (!todo.empty()) {
      auto c = todo.back();
      todo.pop_back();
      if (!out.insert(c).second) continue;
      if (auto it = p.ivyConfigurations.find(c); it != p.ivyConfigurations.end())
        todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    return out;
  }

  std::vector<Node> ivyChildren(const Node& n, const Project& p) {
    std::vector<Node> out;
    const auto active = ivyActive(p, n.configuration);
    for (const auto& d : p.dependencies) {
      if (excluded(n.exclusions, d.module)) continue;
      // "a,b->x(y);c->z": the target configuration of the first mapping whose
      // source configurations meet the active ones.
      std::optional<std::string> target;
      std::size_t start = 0;
      const std::string spec = d.ivyConfiguration.empty() ? std::string("*->default(compile)") : d.ivyConfiguration;
      while (start <= spec.size() && !target) {
        auto end = spec.find(';', start);
        if (end == std::string::npos) end = spec.size();
        const std::string mapping = spec.substr(start, end - start);
        const auto arrow = mapping.find("->");
        const std::string from = mapping.substr(0, arrow);
        const std::string to = arrow == std::string::npos ? from : mapping.substr(arrow + 2);
        std::size_t s = 0;
        while (s <= from.size()) {
          auto e = from.find(',', s);
          if (e == std::string::npos) e = from.size();
          std::string name = from.substr(s, e - s);
          name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
          if (name == "*" || active.count(name)) {
            target = to == "*" || to.empty() ? std::string(kRootConfiguration) : to;
            break;
          }
          s = e + 1;
        }
        start = end + 1;
      }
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
    auto it = metadata.find(m);
    if (it == metadata.end()) {
      c.missingMetadata.insert(m);
      return std::nullopt;
    }
    std::vector<std::string> candidates;
    if (auto* meta = std::get_if<MavenMetadata>(&it->second)) {
      if (meta->release && itv.contains(Version(*meta->release))) candidates.push_back(*meta->release);
      std::vector<Version> vs;
      for (const auto& v : meta->versions)
        if (itv.contains(Version(v))) vs.emplace_back(v);
      std::sort(vs.begin(), vs.end(), [](const Version& a, const Version& b) { return b < a; });
      for (const auto& v : vs) candidates.push_back(v.repr());
    }
    for (const auto& v : candidates) {
      const ModuleVersion mv{m, v};
      auto f = fetched.find(mv);
      if (f == fetched.end()) {
        c.missingPoms.insert(mv);
        return std::nullopt;
      }
      if (f->second.pom || f->second.ivyProject) return v;
    }
    const ModuleVersion bad{m, shown};
    if (!c.errors.count(bad)) {
      c.errorOrder.push_back(bad);
      std::string msg = "No version available in " + intervalText(itv);
      if (auto* err = std::get_if<std::string>(&it->second)) msg += *err;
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
      if (auto it = versions.find(n.dep.module); it != versions.end()) v = it->second;
      else v = concrete(n.dep.module, n.dep.version, c);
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
        fetchAll(c.missingPoms, c.missingMetadata);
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
            if (auto p = parseVersionConstraint(t); p && p->preferred && *p->preferred == *r->preferred) {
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
        fetchAll(selection.missingPoms, selection.missingMetadata);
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
        if (c.errorOrder.size() == 1) throw ResolutionError(kCantDownload, c.errors[c.errorOrder[0]]);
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
      ResolvedDependency rd{n.dep, p, repoOf(mv)};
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
      out.emplace_back(artifactFor(repo, url, changing), optional);
    };
    for (const auto& rd : res.dependencies) {
      const auto& p = *rd.project;
      if (p.relocation) continue;
      const bool changing = isChangingVersion(p.version);
      const auto& repo = repos[rd.repository];
      if (p.ivy) {
        const auto& ivy = std::get<IvyRepository>(repo);
        for (const auto& pub : ivyPublications(p, rd)) {
          if (!keptType(pub.type)) continue;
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
      struct Pub {
        std::string type, ext, classifier;
        bool optional;
      };
      std::vector<Pub> pubs;
      if (p.packaging) pubs.push_back({*p.packaging, typeExtension(*p.packaging), typeClassifier(*p.packaging), false});
      const std::string type = rd.dependency.type.empty() ? "jar" : rd.dependency.type;
      Pub requested{type, typeExtension(type),
                    rd.dependency.classifier.empty() ? typeClassifier(type) : rd.dependency.classifier, true};
      if (!pubs.empty() && pubs[0].ext == requested.ext && pubs[0].classifier == requested.classifier) {
        // the same file: it is the packaging's, not optional
      } else {
        pubs.push_back(requested);
      }
      for (const auto& pub : pubs) {
        if (!keptType(pub.type)) continue;
        std::string fileVersion = p.version;
        if (auto f = fetched.find({p.module, p.version}); f != fetched.end() && f->second.snapshot) {
          // each file of a timestamped snapshot has the version its metadata gives it
          auto v = f->second.snapshot->snapshotValue(pub.classifier, pub.ext, p.version);
          if (!v) v = f->second.snapshot->snapshotValue("", pub.ext, p.version);
          if (v) fileVersion = *v;
        }
        const std::string url = mavenDir(maven, p.module) + "/" + p.version + "/" + p.module.name +
                                "-" + fileVersion + (pub.classifier.empty() ? "" : "-" + pub.classifier) +
                                "." + pub.ext;
        add(rd.repository, url, pub.optional, changing);
      }
    }
    return out;
  }

  std::vector<IvyPublication> ivyPublications(const Project& p, const ResolvedDependency& rd) const {
    (void)rd;
    const auto active = ivyActive(p, kRootConfiguration);
    std::vector<IvyPublication> out;
    for (const auto& pub : p.ivyPublications) {
      const bool all = pub.configurations.empty() ||
                       std::find(pub.configurations.begin(), pub.configurations.end(), "*") !=
                           pub.configurations.end();
      const bool any = all || std::any_of(pub.configurations.begin(), pub.configurations.end(),
                                          [&](const std::string& c) { return active.count(c) > 0; });
      if (any) out.push_back(pub);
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
    if (!errors.empty()) throw ResolutionError(kFetchError, "Error fetching artifacts:" + errors + "\n");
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
                                        const ModuleVersion& module, const ResolveOptions& options) {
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
