// The metadata record that walks deliver with each entry, and its file kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fsproc/file_attributes.h"

namespace fylo {

/// The kind of a file system entry; its text form is its name.
enum class FileType { File, Dir, SymLink, Other };

/// "File", "Dir", "SymLink" or "Other".
std::string_view toString(FileType type) noexcept;

/// A computation that the code does not provide.
VANTLE_ERROR_KIND(NotImplementedError, vantle::base::Error, "vantle.base.NotImplementedError");

/// Size, times and kind of one entry, as one read of its attributes gave
/// them (a link read without following is a `SymLink` with its own size).
struct StatInfo {
  std::int64_t size = 0;
  FileTime mtime;
  FileTime ctime;
  FileTime atime;
  FileType fileType = FileType::Other;

  /// The record of the attributes; throws `NotImplementedError` ("an
  /// implementation is missing") for attributes that name no kind.
  static StatInfo make(const BasicFileAttributes& attrs);

  friend bool operator==(const StatInfo&, const StatInfo&) = default;
  /// A hash of all five fields.
  std::size_t hash() const noexcept;
  /// "StatInfo(" and the five fields separated by "," and ")"; times in ISO
  /// 8601, the kind by name.
  std::string toString() const;
};

}  // namespace fylo

template <>
struct std::hash<fylo::StatInfo> {
  std::size_t operator()(const fylo::StatInfo& s) const noexcept { return s.hash(); }
};
