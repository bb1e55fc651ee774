/*
 * Finds module descriptors and version listings across a list of repositories and keeps the
 * results in two maps. fetchAll() fills the maps: it first tries each descriptor without the
 * network, then shares the remaining work among threads. Each fetch goes through the repositories
 * in a local pass and then a network pass, and the first usable file ends the search. find() and
 * metadataOf() only read the maps and take no lock, so they must not run while fetchAll() is
 * working.
 */
#include "resolver/descriptors.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "resolver/cache_paths.h"
#include "resolver/ivy_module.h"
#include "resolver/local_files.h"

namespace vantle::resolver {

std::string orgPath(std::string org) {
  std::replace(org.begin(), org.end(), '.', '/');
  return org;
}

bool isChangingVersion(const std::string& v) {
  // The length test keeps the start position from wrapping. "1.0-SNAPSHOT" has 12 characters and
  // is compared from position 4.
  return v.size() >= 8 && v.compare(v.size() - 8, 8, "SNAPSHOT") == 0;
}

std::string mavenDir(const MavenRepository& r, const Module& m) {
  return r.root + "/" + orgPath(m.organization) + "/" + m.name;
}

std::map<std::string, std::string> ivyVars(const Module& m, const std::string& version) {
  // Both spellings of the organisation are supplied, so a pattern may use either.
  return {{"organisation", m.organization},
          {"organization", m.organization},
          {"orgPath", orgPath(m.organization)},
          {"module", m.name},
          {"revision", version}};
}

// The index is not checked and must lie within repos_. Maven files always ask for checksums, while
// an Ivy repository decides through its own setting.
Artifact DescriptorStore::artifactFor(std::size_t repo, const std::string& url,
                                      bool changing) const {
  const auto& r = repos_[repo];
  if (auto* m = std::get_if<MavenRepository>(&r))
    return Artifact{url, changing, true, m->authentication};
  const auto& ivy = std::get<IvyRepository>(r);
  return Artifact{url, changing, ivy.withChecksums, ivy.authentication};
}

std::optional<std::string> DescriptorStore::descriptorUrl(std::size_t repo,
                                                          const ModuleVersion& mv) const {
  const auto& r = repos_[repo];
  // For org.example, lib and 1.2 this gives "<root>/org/example/lib/1.2/lib-1.2.pom".
  if (auto* m = std::get_if<MavenRepository>(&r))
    return mavenDir(*m, mv.module) + "/" + mv.version + "/" + mv.module.name + "-" + mv.version +
           ".pom";
  const auto& ivy = std::get<IvyRepository>(r);
  auto vars = ivyVars(mv.module, mv.version);
  vars["type"] = "ivy";
  vars["artifact"] = "ivy";
  vars["ext"] = "xml";
  // A repository without a metadata pattern uses its artifact pattern, which is why type, artifact
  // and ext are set to describe ivy.xml.
  return (ivy.metadataPattern ? *ivy.metadataPattern : ivy.pattern).substitute(vars);
}

// Looks for the descriptor in every repository, cache first. With
// `localOnly`, nothing when it is in no cache but a remote repository may
// have it.
std::optional<DescriptorStore::Fetched> DescriptorStore::fetchDescriptor(const ModuleVersion& mv,
                                                                         bool localOnly) const {
  // When nothing is found, repo stays 0, so it has meaning only beside a filled pom or ivyProject.
  Fetched out;
  bool allLocal = true;
  // The local pass covers all repositories before the network is used. A descriptor cached from
  // the second repository therefore wins over a first repository that would have to be asked
  // remotely.
  for (const CachePass pass : {CachePass::Local, CachePass::Network}) {
    // If every URL formed was a file: URL, the network pass could add nothing, so the errors of
    // the local pass are the final answer.
    if (pass == CachePass::Network && allLocal) break;
    if (pass == CachePass::Network && localOnly) return std::nullopt;
    // Errors from the local pass are dropped, leaving only those of the pass that really decided.
    out.errors.clear();
    for (std::size_t i = 0; i < repos_.size(); ++i) {
      auto url = descriptorUrl(i, mv);
      if (!url) {
        out.errors.push_back("no descriptor URL for " + mv.text() + " in " + describe(repos_[i]));
        continue;
      }
      if (!isFileUrl(*url)) allLocal = false;
      auto r = cache_.file(artifactFor(i, *url, isChangingVersion(mv.version)), pass);
      std::optional<MavenMetadata> snapshot;
      // Only a missing file leads to the metadata lookup; any other error is reported as it is. If
      // the lookup fails too, r still holds the original error.
      if (!r.ok() && r.error->notFound() && isChangingVersion(mv.version) &&
          std::holds_alternative<MavenRepository>(repos_[i])) {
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
      if (std::holds_alternative<IvyRepository>(repos_[i])) {
        auto p = parseIvyModule(text, mv);
        if (auto* err = std::get_if<std::string>(&p)) {
          // An unreadable descriptor does not end the search: its error is noted and the next
          // repository is tried.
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
      // Errors from repositories tried earlier no longer matter once one has succeeded.
      out.errors.clear();
      return out;
    }
  }
  return out;
}

// The POM of a timestamped snapshot through the version's maven-metadata.xml.
std::optional<std::pair<FetchResult, MavenMetadata>> DescriptorStore::timestampedPom(
    std::size_t repo, const ModuleVersion& mv, CachePass pass) const {
  // std::get throws for an Ivy repository, so the caller checks the kind first.
  const auto& maven = std::get<MavenRepository>(repos_[repo]);
  const std::string dir = mavenDir(maven, mv.module) + "/" + mv.version;
  auto metaFile = cache_.file(artifactFor(repo, dir + "/maven-metadata.xml", true), pass);
  if (!metaFile.ok()) return std::nullopt;
  auto meta = parseMavenMetadata(readWholeFile(*metaFile.file).value_or(""));
  auto* m = std::get_if<MavenMetadata>(&meta);
  if (!m) return std::nullopt;
  std::optional<std::string> value;
  // The entry for the jar is preferred, then the one for the pom, then one with no extension; the
  // first value found is kept.
  for (const char* ext : {"jar", "pom", ""})
    if (!value) value = m->snapshotValue("", ext, mv.version);
  if (!value) return std::nullopt;
  // The directory keeps the SNAPSHOT version and only the file name takes the value, as in
  // "lib/1.0-SNAPSHOT/lib-<value>.pom".
  auto pom = cache_.file(
      artifactFor(repo, dir + "/" + mv.module.name + "-" + *value + ".pom", true), pass);
  if (!pom.ok()) return std::nullopt;
  return std::make_pair(std::move(pom), std::move(*m));
}

// Returns the listing of the first Maven repository that has a readable one, without merging
// several. On failure the string holds one indented line per error of the network pass, and it is
// empty when there is no Maven repository.
std::variant<MavenMetadata, std::string> DescriptorStore::fetchMetadata(const Module& m) const {
  std::vector<std::string> errors;
  for (const CachePass pass : {CachePass::Local, CachePass::Network}) {
    errors.clear();
    for (std::size_t i = 0; i < repos_.size(); ++i) {
      auto* maven = std::get_if<MavenRepository>(&repos_[i]);
      if (!maven) continue;
      const std::string url = mavenDir(*maven, m) + "/maven-metadata.xml";
      // Marked as changing because a version listing grows as versions are published.
      auto r = cache_.file(artifactFor(i, url, true), pass);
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
void DescriptorStore::fetchAll(const std::set<ModuleVersion>& poms, const std::set<Module>& metas) {
  std::vector<ModuleVersion> pomList;
  for (const auto& mv : poms) {
    // An empty result means a remote repository may still have the descriptor, so it is queued. A
    // result that holds only errors is final and is stored as well. No thread has started yet, so
    // no lock is needed.
    if (auto f = fetchDescriptor(mv, /*localOnly=*/true))
      fetched_[mv] = std::move(*f);
    else
      pomList.push_back(mv);
  }
  std::vector<Module> metaList(metas.begin(), metas.end());
  const std::size_t total = pomList.size() + metaList.size();
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Each fetch_add claims one index for one thread. With 3 POMs and 2 modules, indexes 0 to 2
    // are POMs, and 3 and 4 are modules 0 and 1.
    for (std::size_t i; (i = next.fetch_add(1)) < total;) {
      if (i < pomList.size()) {
        // Dereferencing is valid because fetchDescriptor() returns nothing only when localOnly is
        // true. The fetch runs outside the lock, which covers just the store into the map.
        auto f = fetchDescriptor(pomList[i], /*localOnly=*/false);
        std::lock_guard<std::mutex> g(mutex_);
        fetched_[pomList[i]] = std::move(*f);
      } else {
        const auto& m = metaList[i - pomList.size()];
        auto meta = fetchMetadata(m);
        std::lock_guard<std::mutex> g(mutex_);
        metadata_[m] = std::move(meta);
      }
    }
  };
  if (total == 0) return;
  // Never more threads than tasks, and at least one even if the option is zero or negative.
  const auto threads = std::min<std::size_t>(
      total, static_cast<std::size_t>(std::max(1, cache_.options().parallelDownloads)));
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread works too: a limit of 3 with 5 tasks starts
  // two threads.
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The threads use this function's locals by reference, so they must all finish before it
  // returns.
  for (auto& t : pool) t.join();
}

// Map nodes do not move, so the pointer survives later insertions, but fetching the same version
// again overwrites what it points to.
const DescriptorStore::Fetched* DescriptorStore::find(const ModuleVersion& mv) const {
  auto it = fetched_.find(mv);
  return it == fetched_.end() ? nullptr : &it->second;
}

// Null means the module was never fetched, whereas a string in the variant means that fetching it
// failed.
const std::variant<MavenMetadata, std::string>* DescriptorStore::metadataOf(const Module& m) const {
  auto it = metadata_.find(m);
  return it == metadata_.end() ? nullptr : &it->second;
}

}  // namespace vantle::resolver
