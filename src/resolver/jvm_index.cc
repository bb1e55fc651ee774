/*
 * Reads a JVM index from JSON, either the short form for one platform or the full form for many,
 * and finds the archive for a name and version. Both forms end up in the same nested map, from
 * operating system to architecture to name to version, with a name prefix that hides their one
 * difference in naming. A lookup walks down that map, tries the version as an exact key, then as a
 * constraint, and parses the archive descriptor of the entry it chose.
 */
#include "resolver/jvm_index.h"

#include <optional>

#include "base/error.h"
#include "resolver/archive_reader.h"
#include "resolver/version.h"
#include "serial/typed/api.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/scalar_readers.h"

namespace vantle::resolver {
namespace {

// Built once on first use and kept for the life of the program; the readers below nest this one to
// describe the deeper maps.
const quarlo::Reader<JvmIndex::Versions>& versionsReader() {
  static const auto r = quarlo::MapReader2(quarlo::StringReader(), quarlo::StringReader());
  return r;
}

const quarlo::Reader<JvmIndex::Names>& namesReader() {
  static const auto r = quarlo::MapReader2(quarlo::StringReader(), versionsReader());
  return r;
}

const quarlo::Reader<JvmIndex::Oses>& osesReader() {
  static const auto r = quarlo::MapReader2(
      quarlo::StringReader(), quarlo::MapReader2(quarlo::StringReader(), namesReader()));
  return r;
}

std::string shortEntryName(const JvmPlatform& platform) {
  return "coursier/jvm/indices/v1/" + platform.key() + ".json";
}
constexpr const char* kFullEntryName = "index.json";

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The version text to match: the full format keys its versions "1.<v>".
std::string withOnePrefix(const JvmIndex::Versions& versions, std::string_view version) {
  // With keys such as "1.17.0", a wanted "17" becomes "1.17" and "17+" becomes "1.17+". A bare "1"
  // or "1+" stays as it is, since it already covers such keys, and so does text like "[1,)" that
  // does not start with a digit. One key without the prefix turns the rewriting off.
  bool allPrefixed = true;
  for (const auto& [key, _] : versions) allPrefixed = allPrefixed && startsWith(key, "1.");
  bool digit = !version.empty() && version.front() >= '0' && version.front() <= '9';
  if (!allPrefixed || !digit || startsWith(version, "1.") || version == "1" || version == "1+") {
    return std::string(version);
  }
  return "1." + std::string(version);
}

// The versions a text allows: its interval (every version for latest.*), and
// for a plain version X the range "X+". Nothing for text that is no
// constraint.
std::optional<VersionInterval> matchingInterval(const std::string& text) {
  std::optional<VersionConstraint> c = parseVersionConstraint(text);
  if (!c) return std::nullopt;
  // "25" becomes the range from "25" to "25.max", which takes in 25.0.4.
  if (c->preferred) return VersionInterval{Version(text), Version(text + ".max"), true, true};
  return c->interval;
}

}  // namespace

JvmIndex JvmIndex::fromShortJson(std::string_view json, const JvmPlatform& platform) {
  Names names = quarlo::read(json, namesReader());
  Oses content;
  // The short form does not name its platform, so the content is filed under the one given; a
  // lookup for another platform finds nothing.
  content[platform.os][platform.arch] = std::move(names);
  return JvmIndex(std::move(content), "");
}

JvmIndex JvmIndex::fromFullJson(std::string_view json) {
  // Names in the full form are keyed as "jdk@zulu". Lookup adds the prefix, so callers pass plain
  // "zulu" for either form.
  return JvmIndex(quarlo::read(json, osesReader()), "jdk@");
}

JvmIndex JvmIndex::fromJars(const std::vector<fylo::Path>& files, const JvmPlatform& platform) {
  const std::string shortName = shortEntryName(platform);
  // Files are tried in order and the first one holding either index wins. Within a file the short
  // form is preferred even when it comes second, so a full index is only remembered until every
  // entry has been seen.
  for (const fylo::Path& file : files) {
    ArchiveReader reader(file.toString());
    std::optional<std::string> full;
    while (archive_entry* entry = reader.next()) {
      std::string name = entryPath(entry);
      if (name == shortName) return fromShortJson(reader.readAll(), platform);
      // The content has to be read now, while the reader stands on this entry, because moving on
      // would pass it by.
      if (name == kFullEntryName && !full) full = reader.readAll();
    }
    if (full) return fromFullJson(*full);
  }
  std::string listed;
  for (const fylo::Path& file : files) {
    listed += (listed.empty() ? "" : ", ") + file.toString();
  }
  auto cause = std::make_exception_ptr(base::Exception(
      "(" + shortName + ",true) or (" + kFullEntryName + ",false) not found in " + listed));
  throw base::Exception(
      "No index found in " + std::string(kJvmIndexOrganization) + ":index-" + platform.key(),
      cause);
}

base::Result<JvmIndexEntry, std::string> JvmIndex::lookup(std::string_view name,
                                                          std::string_view version,
                                                          const JvmPlatform& platform) const {
  auto os = content_.find(platform.os);
  if (os == content_.end()) return "No JVM found for OS " + platform.os;
  auto arch = os->second.find(platform.arch);
  if (arch == os->second.end()) {
    return "No JVM found for OS " + platform.os + " and CPU architecture " + platform.arch;
  }
  auto jdk = arch->second.find(namePrefix_ + std::string(name));
  if (jdk == arch->second.end()) return "JVM " + std::string(name) + " not found";
  const Versions& versions = jdk->second;

  const std::string wanted = withOnePrefix(versions, version);
  // An exact key wins before the text is treated as a constraint, so "25.0.1" is not widened to a
  // later release in its range.
  auto chosen = versions.find(wanted);
  if (chosen == versions.end()) {
    std::optional<VersionInterval> interval = matchingInterval(wanted);
    if (!interval) return "Invalid version constraint '" + wanted + "'";
    std::optional<Version> best;
    for (auto it = versions.begin(); it != versions.end(); ++it) {
      Version v(it->first);
      // Keys are compared as versions, not as text, so 25.0.10 ranks above 25.0.9. The iterator
      // moves together with the best version and is therefore valid whenever one was found.
      if (interval->contains(v) && (!best || *best < v)) {
        best = v;
        chosen = it;
      }
    }
    if (!best) return "No " + std::string(name) + " version matching '" + wanted + "' found";
  }
  // Only the chosen entry is parsed, so a malformed descriptor fails the lookups that select it
  // and leaves the other versions usable.
  auto descriptor = parseArchiveDescriptor(chosen->second);
  if (!descriptor.ok()) return descriptor.failure();
  // The name goes back without the index's prefix, while the version is the key as written,
  // including a leading "1.".
  return JvmIndexEntry{platform.os, platform.arch, std::string(name), chosen->first,
                       std::move(descriptor).value()};
}

}  // namespace vantle::resolver
