// Unpacking a JDK archive safely. Checking reads the whole archive once:
// its integrity (the gzip checksum, each zip entry's checksum, the other
// codecs' own checks) and every entry's place, so that nothing is written for
// an archive that is corrupt or holds an entry that would land outside the
// extraction directory (a ".." step, an absolute path, a symbolic or hard
// link leading out). Extraction then writes the checked entries, keeping
// modes and symbolic links, and never follows a link while writing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantle::resolver {

/// The checked entries of an archive, in archive order.
struct ArchivePlan {
  struct Entry {
    enum class Type { Dir, File, Symlink, Hardlink };
    std::string raw;                // the path as stored
    std::vector<std::string> path;  // its steps, without "." and empty ones
    Type type = Type::File;
    std::string target;      // a symbolic link's text, a hard link's path
    std::uint32_t mode = 0;  // permission bits
    std::int64_t size = 0;   // a file's length
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    bool hasMtime = false;
  };
  /// Entries naming the extraction directory itself ("./") are left out.
  std::vector<Entry> entries;

  /// The names at the top, each once, in order of first appearance, each
  /// with whether it is a directory (explicitly or by holding entries).
  std::vector<std::pair<std::string, bool>> topLevel() const;
};

/// Reads and checks the whole archive. A read or integrity failure throws
/// `CorruptArchive`; an entry that would leave the directory (or lie under a
/// symbolic link of the archive, or be other than a file, directory or link)
/// throws `UnsafeArchiveEntry` naming the archive and the entry. Without
/// `checkGzipStream` the separate read of a gzip stream for its checksum is
/// left out (for an archive that passed it before).
ArchivePlan checkArchive(const std::string& archive, bool checkGzipStream = true);

/// Writes the plan's entries below `dir`, an existing empty directory,
/// reading their contents from the archive again. Failures throw (the
/// archive's as in `checkArchive`, the file system's with the path); what
/// was written stays for the caller to remove.
void extractArchive(const std::string& archive, const ArchivePlan& plan, const std::string& dir);

}  // namespace vantle::resolver
