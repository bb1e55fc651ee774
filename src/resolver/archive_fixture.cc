#include "resolver/archive_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace vantle::resolver::testing {

void writeArchive(const std::string& file, const std::string& type,
                  const std::vector<FixtureEntry>& entries) {
  archive* a = archive_write_new();
  if (type == "zip" || type == "stored-zip") {
    archive_write_set_format_zip(a);
    if (type == "stored-zip") archive_write_set_options(a, "zip:compression=store");
  } else {
    archive_write_set_format_pax_restricted(a);
    if (type == "tgz") archive_write_add_filter_gzip(a);
    if (type == "txz") archive_write_add_filter_xz(a);
    if (type == "tbz2") archive_write_add_filter_bzip2(a);
    if (type == "tzst") archive_write_add_filter_zstd(a);
  }
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const FixtureEntry& f : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.path.c_str());
    archive_entry_set_mtime(e, 1700000000, 0);
    switch (f.type) {
      case FixtureEntry::Type::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(f.content.size()));
        break;
      case FixtureEntry::Type::Dir:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case FixtureEntry::Type::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, f.content.c_str());
        break;
      case FixtureEntry::Type::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, f.content.c_str());
        break;
    }
    archive_entry_set_perm(e, f.mode);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    if (f.type == FixtureEntry::Type::File && !f.content.empty()) {
      ASSERT_EQ(archive_write_data(a, f.content.data(), f.content.size()),
                static_cast<la_ssize_t>(f.content.size()));
    }
    archive_entry_free(e);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
}

std::vector<FixtureEntry> tinyJdk(const std::string& top) {
  return {
      FixtureEntry::dir(top + "/"),
      FixtureEntry::dir(top + "/bin/"),
      FixtureEntry::file(top + "/bin/java",
                         "#!/bin/sh\n"
                         "# Hands over to the machine's java.\n"
                         "exec \"${VANTLE_TEST_REAL_JAVA:-java}\" \"$@\"\n",
                         0755),
      FixtureEntry::file(top + "/release", "JAVA_VERSION=\"25\"\n"),
      FixtureEntry::dir(top + "/lib/", 0555),
      FixtureEntry::file(top + "/lib/modules", std::string(5000, 'm')),
      FixtureEntry::symlink(top + "/lib/current", "modules"),
  };
}

}  // namespace vantle::resolver::testing
