// From a JVM id to a Java home: the id looked up in the JVM index (or taken
// as an archive URL), the archive fetched and unpacked through the archive
// cache, and the home found as the one directory at the top of the unpacked
// tree.
#pragma once

#include <functional>
#include <string>

#include "resolver/archive_cache.h"
#include "resolver/jvm_id.h"
#include "resolver/jvm_index.h"

namespace vantle::resolver {

/// The Java home inside an unpacked archive `dir`: its one top-level
/// directory, ignoring names that start with ".". Otherwise throws an
/// `Exception`: "<dir> is empty (from <url>)", "<dir> does not contain a
/// directory (from <url>)", or "Unexpected content at the root of <dir>
/// (from <url>): a, b".
std::string javaHomeIn(const std::string& dir, const std::string& url);

/// The same rule applied to an archive's checked entries before they are
/// written, so that an archive without exactly one top directory leaves
/// nothing in the cache.
void checkJavaHomeLayout(const ArchivePlan& plan, const std::string& dir, const std::string& url);

class JvmCache {
 public:
  struct Sources {
    /// The JVM index, loaded at the first lookup by name (never for an
    /// archive URL).
    std::function<JvmIndex()> index;
    /// Where an archive URL's file comes from.
    std::function<ArchiveSource(const std::string& url)> archive;
    /// The extraction directory of an archive URL below the archive cache.
    std::function<std::string(const std::string& url)> directory;
  };

  JvmCache(JvmPlatform platform, ArchiveCache archives, Sources sources)
      : platform_(std::move(platform)),
        archives_(std::move(archives)),
        sources_(std::move(sources)) {}

  /// The Java home of an id. An id that does not split throws
  /// `MalformedJvmId`, one the index lacks `JvmNotFoundInIndex`; fetch and
  /// unpack failures pass unchanged.
  std::string get(const std::string& id) const;

  /// The archive an id stands for.
  ArchiveDescriptor archiveOf(const std::string& id) const;

 private:
  JvmPlatform platform_;
  ArchiveCache archives_;
  Sources sources_;
};

}  // namespace vantle::resolver
