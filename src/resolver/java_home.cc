#include "resolver/java_home.h"

#include "base/error.h"
#include "resolver/arc_files.h"
#include "resolver/jvm_errors.h"
#include "resolver/local_files.h"

namespace vantle::resolver {
namespace {

std::string from(const std::string& url) { return " (from " + url + ")"; }

// The names at the top of an unpacked tree, each with whether it is a
// directory, decide the home the same way before and after unpacking.
std::string homeOf(const std::vector<std::pair<std::string, bool>>& top, const std::string& dir,
                   const std::string& url) {
  std::vector<std::pair<std::string, bool>> shown;
  for (const auto& entry : top) {
    if (entry.first.front() != '.') shown.push_back(entry);
  }
  if (shown.empty()) throw base::Exception(dir + " is empty" + from(url));
  if (shown.size() > 1) {
    std::string names;
    for (const auto& [name, _] : shown) names += (names.empty() ? "" : ", ") + name;
    throw base::Exception("Unexpected content at the root of " + dir + from(url) + ": " + names);
  }
  if (!shown.front().second) {
    throw base::Exception(dir + " does not contain a directory" + from(url));
  }
  return dir + "/" + shown.front().first;
}

}  // namespace

std::string javaHomeIn(const std::string& dir, const std::string& url) {
  std::vector<std::pair<std::string, bool>> top;
  for (std::string& name : listDirectory(dir)) {
    bool isDir = isDirectory(dir + "/" + name);
    top.emplace_back(std::move(name), isDir);
  }
  return homeOf(top, dir, url);
}

void checkJavaHomeLayout(const ArchivePlan& plan, const std::string& dir, const std::string& url) {
  auto top = plan.topLevel();
  // A single top-level link may lead to a directory: only the unpacked tree
  // can tell, so it is left to `javaHomeIn`.
  for (auto& [name, isDir] : top) {
    for (const auto& e : plan.entries) {
      if (e.path.size() == 1 && e.path[0] == name && e.type == ArchivePlan::Entry::Type::Symlink) {
        isDir = true;
      }
    }
  }
  homeOf(top, dir, url);
}

ArchiveDescriptor JvmCache::archiveOf(const std::string& id) const {
  if (isArchiveUrlId(id)) {
    std::size_t scheme = id.find("://");
    if (id.find('+') < scheme) {
      auto descriptor = parseArchiveDescriptor(id);
      if (!descriptor.ok()) throw base::Exception(descriptor.failure());
      return std::move(descriptor).value();
    }
    auto type = archiveTypeOfUrl(id);
    return {type.value_or(ArchiveType::Tgz), id};
  }
  JvmId split = splitJvmId(id, platform_.defaultJdkName());
  JvmIndex index = sources_.index();
  auto entry = index.lookup(split.name, split.version, platform_);
  if (!entry.ok()) throw JvmNotFoundInIndex(id, entry.failure());
  return entry.value().archive;
}

std::string JvmCache::get(const std::string& id) const {
  ArchiveDescriptor archive = archiveOf(id);
  // The URL's own suffix tells how to unpack; the index's type only when
  // the URL has none.
  ArchiveType type = archiveTypeOfUrl(archive.url).value_or(archive.type);
  if (type == ArchiveType::Ar || type == ArchiveType::Gz || type == ArchiveType::Xz) {
    throw base::Exception("Unsupported archive type '" + std::string(archiveTypeName(type)) +
                          "' for a JVM" + from(archive.url));
  }
  const std::string url = archive.url;
  std::string dir = archives_.get(
      sources_.directory(url), sources_.archive(url),
      [&](const ArchivePlan& plan, const std::string& d) { checkJavaHomeLayout(plan, d, url); });
  return javaHomeIn(dir, url);
}

}  // namespace vantle::resolver
