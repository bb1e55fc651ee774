// Sequential reading of the archives JDKs and index jars come in (tar under
// gzip, bzip2, xz or zstd, plain tar, zip), over libarchive (loaded by the
// first reader, archive_lib.h). The format and the compression are
// recognised from the content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct archive;
struct archive_entry;

namespace vantle::resolver {

struct ArchiveLib;

/// One open archive, read entry by entry. Every read failure (a truncated,
/// corrupt or unrecognised archive) throws `CorruptArchive` naming the file;
/// a file that cannot be opened throws the file-system error of its errno;
/// without libarchive, the constructor throws the `IOException` that says so.
class ArchiveReader {
 public:
  explicit ArchiveReader(std::string file);
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  /// The next entry's header, or nullptr after the last one. The entry lives
  /// until the next call.
  archive_entry* next();
  /// Hands the current entry's data to `sink` block by block, with each
  /// block's offset in the entry (sparse files leave gaps).
  void readData(
      const std::function<void(std::int64_t offset, const void* data, std::size_t size)>& sink);
  /// The current entry's data as one text.
  std::string readAll();
  const std::string& file() const noexcept { return file_; }

 private:
  [[noreturn]] void fail();

  struct Free {
    const ArchiveLib* lib;
    void operator()(archive* a) const noexcept;
  };
  const ArchiveLib& lib_;
  std::string file_;
  std::unique_ptr<archive, Free> a_;
};

/// The entry's path as stored in the archive (its raw bytes).
std::string entryPath(archive_entry* entry);

}  // namespace vantle::resolver
