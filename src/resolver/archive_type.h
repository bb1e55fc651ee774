// The kinds of archive a JDK comes in, named as the JVM index names them, and
// the "<type>+<url>" descriptors of its entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vantle::resolver {

/// The archives a JDK is unpacked from. `Tar` is uncompressed; `Tgz`, `Tbz2`,
/// `Txz` and `Tzst` are tar under gzip, bzip2, xz and zstd. `Ar`, `Gz` and
/// `Xz` (a single compressed file) are index types that hold no JDK tree.
enum class ArchiveType { Zip, Ar, Tar, Tgz, Tbz2, Txz, Tzst, Gz, Xz };

/// The type an index names ("zip", "tgz" ...), or nothing.
std::optional<ArchiveType> archiveTypeOf(std::string_view name);
/// The type a URL's file name ends in (".zip", ".tar.gz", ".tgz", ".tar.xz",
/// ".tar.bz2", ".tar.zst" ...), or nothing.
std::optional<ArchiveType> archiveTypeOfUrl(std::string_view url);
/// The index's name for a type.
std::string_view archiveTypeName(ArchiveType type);

/// An index entry's value: where the archive is and what it is.
struct ArchiveDescriptor {
  ArchiveType type;
  std::string url;

  friend bool operator==(const ArchiveDescriptor&, const ArchiveDescriptor&) = default;
};

/// Reads "<type>+<url>". A text without "+" fails with "Malformed url
/// descriptor '<s>'", an unknown type with "Unrecognized archive type '<t>'".
base::Result<ArchiveDescriptor, std::string> parseArchiveDescriptor(std::string_view text);

}  // namespace vantle::resolver
