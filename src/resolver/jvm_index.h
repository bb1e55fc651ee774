// The JVM index: for each operating system and CPU architecture, the JDK
// distributions by name, each with its versions and the archive of each.
// It comes in two formats: the short one of the per-platform index module
// ({"<name>": {"<version>": "<type>+<url>"}}) and the full one
// ({"<os>": {"<arch>": {"jdk@<name>": {"1.<version>": ...}}}}).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fsproc/path.h"
#include "resolver/archive_type.h"
#include "resolver/jvm_id.h"

namespace vantle::resolver {

/// The organisation of the index modules; the module is "index-<os>-<arch>".
inline constexpr std::string_view kJvmIndexOrganization = "io.get-coursier.jvm.indices";

/// What a lookup found.
struct JvmIndexEntry {
  std::string os;
  std::string arch;
  std::string name;     // without the full format's "jdk@"
  std::string version;  // the index's key
  ArchiveDescriptor archive;

  friend bool operator==(const JvmIndexEntry&, const JvmIndexEntry&) = default;
};

class JvmIndex {
 public:
  using Versions = std::map<std::string, std::string>;  // version -> descriptor
  using Names = std::map<std::string, Versions>;
  using Archs = std::map<std::string, Names>;
  using Oses = std::map<std::string, Archs>;

  /// `namePrefix` is what every name carries in the index ("jdk@" or "").
  JvmIndex(Oses content, std::string namePrefix)
      : content_(std::move(content)), namePrefix_(std::move(namePrefix)) {}

  /// The short format, which holds the one platform it was published for.
  /// Text that is not such JSON throws the typed reader's `TraceException`.
  static JvmIndex fromShortJson(std::string_view json, const JvmPlatform& platform);
  /// The full format; fails as `fromShortJson`.
  static JvmIndex fromFullJson(std::string_view json);
  /// The index inside the index module's files (jars): in each, the short
  /// entry "coursier/jvm/indices/v1/<os>-<arch>.json", else "index.json".
  /// Neither in any file throws an `Exception` "No index found in
  /// io.get-coursier.jvm.indices:index-<os>-<arch>" caused by one saying
  /// which entries were looked for in which files.
  static JvmIndex fromJars(const std::vector<fylo::Path>& files, const JvmPlatform& platform);

  /// The entry for a name and a version text: the exact key when it exists,
  /// else the highest version the text allows as a constraint (a plain
  /// version X as "X+"). When every key of the name starts with "1." (the
  /// full format), a version starting with a digit gets that prefix first.
  /// The failure is the reason text: "No JVM found for OS <os>", "... and CPU
  /// architecture <arch>", "JVM <name> not found", "Invalid version
  /// constraint '<v>'", "No <name> version matching '<v>' found", or the
  /// descriptor's own failure.
  base::Result<JvmIndexEntry, std::string> lookup(std::string_view name, std::string_view version,
                                                  const JvmPlatform& platform) const;

  const Oses& content() const noexcept { return content_; }

 private:
  Oses content_;
  std::string namePrefix_;
};

}  // namespace vantle::resolver
