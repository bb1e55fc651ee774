// Test archives written with libarchive from a list of entries, in each
// format a JDK comes in; entry names are written as given, so tests can
// build archives that try to escape their directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantle::resolver::testing {

struct FixtureEntry {
  enum class Type { File, Dir, Symlink, Hardlink };
  std::string path;
  Type type = Type::File;
  std::string content;  // a file's bytes, a link's target
  std::uint32_t mode = 0644;

  static FixtureEntry file(std::string path, std::string content, std::uint32_t mode = 0644) {
    return {std::move(path), Type::File, std::move(content), mode};
  }
  static FixtureEntry dir(std::string path, std::uint32_t mode = 0755) {
    return {std::move(path), Type::Dir, "", mode};
  }
  static FixtureEntry symlink(std::string path, std::string target) {
    return {std::move(path), Type::Symlink, std::move(target), 0777};
  }
  static FixtureEntry hardlink(std::string path, std::string target) {
    return {std::move(path), Type::Hardlink, std::move(target), 0644};
  }
};

/// Writes an archive of the given type ("tgz", "txz", "tbz2", "tzst", "tar",
/// "zip", "stored-zip") holding the entries in order; aborts the test on failure.
void writeArchive(const std::string& file, const std::string& type,
                  const std::vector<FixtureEntry>& entries);

/// A tiny JDK tree below `top`: bin/java (a script that hands over to the
/// machine's java, through $JAVA_HOME of the test or the PATH), a release
/// file and a lib directory with a link inside it.
std::vector<FixtureEntry> tinyJdk(const std::string& top);

}  // namespace vantle::resolver::testing
