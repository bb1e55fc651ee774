// Loading libarchive with the dynamic loader: its functions are looked up
// once, at the first archive read.
#include "base/error.h"
#include "resolver/archive_lib.h"
#include "resolver/shared_library.h"

namespace vantle::resolver {

namespace {

const LoadedApi<ArchiveLib>& loaded() {
  return loadOnce<ArchiveLib>(
      "libarchive.so.13", "libarchive", "reading archives needs libarchive13 installed",
      [](const SharedLibrary& lib, ArchiveLib& a) {
        return lib.bind("archive_read_new", a.readNew) &&
               lib.bind("archive_read_free", a.readFree) &&
               lib.bind("archive_read_support_format_tar", a.supportFormatTar) &&
               lib.bind("archive_read_support_format_zip", a.supportFormatZip) &&
               lib.bind("archive_read_support_filter_gzip", a.supportFilterGzip) &&
               lib.bind("archive_read_support_filter_bzip2", a.supportFilterBzip2) &&
               lib.bind("archive_read_support_filter_xz", a.supportFilterXz) &&
               lib.bind("archive_read_support_filter_zstd", a.supportFilterZstd) &&
               lib.bind("archive_read_open_filename", a.openFilename) &&
               lib.bind("archive_read_next_header", a.nextHeader) &&
               lib.bind("archive_read_data_block", a.dataBlock) &&
               lib.bind("archive_errno", a.errorNumber) &&
               lib.bind("archive_error_string", a.errorString) &&
               lib.bind("archive_entry_pathname", a.entryPathname) &&
               lib.bind("archive_entry_pathname_utf8", a.entryPathnameUtf8) &&
               lib.bind("archive_entry_perm", a.entryPerm) &&
               lib.bind("archive_entry_size_is_set", a.entrySizeIsSet) &&
               lib.bind("archive_entry_size", a.entrySize) &&
               lib.bind("archive_entry_mtime_is_set", a.entryMtimeIsSet) &&
               lib.bind("archive_entry_mtime", a.entryMtime) &&
               lib.bind("archive_entry_mtime_nsec", a.entryMtimeNsec) &&
               lib.bind("archive_entry_hardlink", a.entryHardlink) &&
               lib.bind("archive_entry_filetype", a.entryFiletype) &&
               lib.bind("archive_entry_symlink", a.entrySymlink);
      });
}

}  // namespace

const ArchiveLib& archiveLib() {
  const LoadedApi<ArchiveLib>& l = loaded();
  if (!l.loadError.empty()) throw base::IOException(l.loadError);
  return l.api;
}

}  // namespace vantle::resolver
