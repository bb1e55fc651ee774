// Loading libarchive with the dynamic loader: its functions are looked up
// once, at the first archive read.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/error.h"
#include "resolver/archive_lib.h"

namespace vantle::resolver {

namespace {

struct Loaded {
  ArchiveLib lib;
  std::string loadError;
};

template <class F>
bool bind(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(lib, name));
  return out != nullptr;
}

const Loaded& loaded() {
  static Loaded l;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* err = ::dlerror();
      l.loadError = std::string("libarchive could not be loaded (") +
                    (err ? err : "libarchive.so.13") +
                    "); reading archives needs libarchive13 installed";
      return;
    }
    ArchiveLib& a = l.lib;
    const bool ok = bind(lib, "archive_read_new", a.readNew) &&
                    bind(lib, "archive_read_free", a.readFree) &&
                    bind(lib, "archive_read_support_format_tar", a.supportFormatTar) &&
                    bind(lib, "archive_read_support_format_zip", a.supportFormatZip) &&
                    bind(lib, "archive_read_support_filter_gzip", a.supportFilterGzip) &&
                    bind(lib, "archive_read_support_filter_bzip2", a.supportFilterBzip2) &&
                    bind(lib, "archive_read_support_filter_xz", a.supportFilterXz) &&
                    bind(lib, "archive_read_support_filter_zstd", a.supportFilterZstd) &&
                    bind(lib, "archive_read_open_filename", a.openFilename) &&
                    bind(lib, "archive_read_next_header", a.nextHeader) &&
                    bind(lib, "archive_read_data_block", a.dataBlock) &&
                    bind(lib, "archive_errno", a.errorNumber) &&
                    bind(lib, "archive_error_string", a.errorString) &&
                    bind(lib, "archive_entry_pathname", a.entryPathname) &&
                    bind(lib, "archive_entry_pathname_utf8", a.entryPathnameUtf8) &&
                    bind(lib, "archive_entry_perm", a.entryPerm) &&
                    bind(lib, "archive_entry_size_is_set", a.entrySizeIsSet) &&
                    bind(lib, "archive_entry_size", a.entrySize) &&
                    bind(lib, "archive_entry_mtime_is_set", a.entryMtimeIsSet) &&
                    bind(lib, "archive_entry_mtime", a.entryMtime) &&
                    bind(lib, "archive_entry_mtime_nsec", a.entryMtimeNsec) &&
                    bind(lib, "archive_entry_hardlink", a.entryHardlink) &&
                    bind(lib, "archive_entry_filetype", a.entryFiletype) &&
                    bind(lib, "archive_entry_symlink", a.entrySymlink);
    if (!ok) l.loadError = "libarchive.so.13 lacks a function the launcher needs";
  });
  return l;
}

}  // namespace

const ArchiveLib& archiveLib() {
  const Loaded& l = loaded();
  if (!l.loadError.empty()) throw base::IOException(l.loadError);
  return l.lib;
}

}  // namespace vantle::resolver
