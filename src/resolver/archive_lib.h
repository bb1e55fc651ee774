// libarchive's reading side as a table of functions. libarchive and its
// codecs are loaded with dlopen at the first archive read, so that a run
// that reads no archive never maps them nor runs their start-up code (and
// does not need them installed).
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace vantle::resolver {

/// The libarchive functions the archive reader and the extraction call.
struct ArchiveLib {
  decltype(&archive_read_new) readNew = nullptr;
  decltype(&archive_read_free) readFree = nullptr;
  decltype(&archive_read_support_format_tar) supportFormatTar = nullptr;
  decltype(&archive_read_support_format_zip) supportFormatZip = nullptr;
  decltype(&archive_read_support_filter_gzip) supportFilterGzip = nullptr;
  decltype(&archive_read_support_filter_bzip2) supportFilterBzip2 = nullptr;
  decltype(&archive_read_support_filter_xz) supportFilterXz = nullptr;
  decltype(&archive_read_support_filter_zstd) supportFilterZstd = nullptr;
  decltype(&archive_read_open_filename) openFilename = nullptr;
  decltype(&archive_read_next_header) nextHeader = nullptr;
  decltype(&archive_read_data_block) dataBlock = nullptr;
  decltype(&archive_errno) errorNumber = nullptr;
  decltype(&archive_error_string) errorString = nullptr;
  decltype(&archive_entry_pathname) entryPathname = nullptr;
  decltype(&archive_entry_pathname_utf8) entryPathnameUtf8 = nullptr;
  decltype(&archive_entry_perm) entryPerm = nullptr;
  decltype(&archive_entry_size_is_set) entrySizeIsSet = nullptr;
  decltype(&archive_entry_size) entrySize = nullptr;
  decltype(&archive_entry_mtime_is_set) entryMtimeIsSet = nullptr;
  decltype(&archive_entry_mtime) entryMtime = nullptr;
  decltype(&archive_entry_mtime_nsec) entryMtimeNsec = nullptr;
  decltype(&archive_entry_hardlink) entryHardlink = nullptr;
  decltype(&archive_entry_filetype) entryFiletype = nullptr;
  decltype(&archive_entry_symlink) entrySymlink = nullptr;
};

/// The loaded table. The first call loads libarchive.so.13; when it cannot
/// be loaded, this and every later call throw an `IOException` that says so.
const ArchiveLib& archiveLib();

}  // namespace vantle::resolver
