/*
 * Reads an archive in one forward pass through the libarchive function table that archiveLib()
 * supplies. The constructor registers formats and filters and opens the file; after that, next()
 * steps to an entry and readData() or readAll() consumes that entry's data before the following
 * next(). The open handle is the state these calls share, so their order decides what is read.
 * Errors from libarchive after a successful open go through fail(), which turns the handle's last
 * message into CorruptArchive.
 */
#include "resolver/archive_reader.h"

#include <cerrno>

#include "base/error.h"
#include "resolver/archive_lib.h"
#include "resolver/jvm_errors.h"

namespace vantle::resolver {

void ArchiveReader::Free::operator()(archive* a) const noexcept { lib->readFree(a); }

// Members initialise in declaration order, so lib_ is ready when a_ needs it. Once a_ holds the
// handle, a throw from the body still releases it through Free.
ArchiveReader::ArchiveReader(std::string file)
    : lib_(archiveLib()), file_(std::move(file)), a_(lib_.readNew(), Free{&lib_}) {
  if (a_ == nullptr) throw std::bad_alloc();
  archive* a = a_.get();
  // Formats and filters must be registered before the open, because libarchive recognises content
  // only among those enabled on the handle.
  lib_.supportFormatTar(a);
  lib_.supportFormatZip(a);
  lib_.supportFilterGzip(a);
  lib_.supportFilterBzip2(a);
  lib_.supportFilterXz(a);
  lib_.supportFilterZstd(a);
  if (lib_.openFilename(a, file_.c_str(), std::size_t{64} * 1024) != ARCHIVE_OK) {
    int err = lib_.errorNumber(a);
    // Failures to open the file itself carry its errno; others are the content's.
    if (err == ENOENT || err == EACCES || err == EPERM || err == EISDIR || err == ENOTDIR ||
        err == ELOOP) {
      base::throwFileError(err, file_);
    }
    fail();
  }
}

void ArchiveReader::fail() {
  const char* msg = lib_.errorString(a_.get());
  throw CorruptArchive(file_, msg != nullptr ? msg : "unreadable archive");
}

archive_entry* ArchiveReader::next() {
  archive_entry* entry = nullptr;
  int r = lib_.nextHeader(a_.get(), &entry);
  if (r == ARCHIVE_EOF) return nullptr;
  // A warning (a name that does not convert to the locale) still gives the entry.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) fail();
  return entry;
}

void ArchiveReader::readData(
    const std::function<void(std::int64_t, const void*, std::size_t)>& sink) {
  while (true) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int r = lib_.dataBlock(a_.get(), &block, &size, &offset);
    if (r == ARCHIVE_EOF) return;
    // A zip entry's checksum mismatch comes as a mere warning.
    if (r != ARCHIVE_OK) fail();
    if (size > 0) sink(offset, block, size);
  }
}

std::string ArchiveReader::readAll() {
  std::string out;
  readData([&](std::int64_t offset, const void* data, std::size_t size) {
    // A block that starts past the current end leaves a hole, which is filled with zero bytes.
    // With 4 bytes held and a block of 5 at offset 10, the text grows to 10 and then to 15.
    if (static_cast<std::size_t>(offset) > out.size()) out.resize(static_cast<std::size_t>(offset));
    out.replace(static_cast<std::size_t>(offset), size, static_cast<const char*>(data), size);
  });
  return out;
}

std::string entryPath(archive_entry* entry) {
  const ArchiveLib& lib = archiveLib();
  if (const char* p = lib.entryPathname(entry)) return p;
  // The UTF-8 form is asked for only when the plain pathname is null; if both are null the path is
  // empty.
  if (const char* p = lib.entryPathnameUtf8(entry)) return p;
  return {};
}

}  // namespace vantle::resolver
