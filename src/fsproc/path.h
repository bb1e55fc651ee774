// `fylo::Path`: an absolute, lexically normalised filesystem path, the form in
// which the system names files and directories; and `FilePath`, which picks
// the fitting kind (absolute, sub-path or relative) for a text.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/scoped_setting.h"
#include "fsproc/path_chunk.h"
#include "fsproc/path_convertible.h"
#include "fsproc/platform_path.h"
#include "fsproc/rel_path.h"
#include "fsproc/uri.h"

namespace strevo {
class InputStream;
}

namespace fylo {

/// An absolute path without "." and ".." elements. The root has no segments.
class Path {
 public:
  class Serializer;

  /// Converts a value (text, file object, platform path, URI) through the
  /// scoped serializer. Throws `PathError::AbsolutePathOutsideRoot` when the
  /// value holds more ".." elements than half its elements, and
  /// `IllegalArgumentException` ("requirement failed: P is not an absolute
  /// path", P normalised) when the result is relative; text with a NUL
  /// character throws `InvalidPathException`.
  explicit Path(const char* text);
  explicit Path(const std::string& text);
  explicit Path(std::string_view text);
  explicit Path(const std::filesystem::path& file);
  explicit Path(const PlatformPath& path);
  /// A "file" URI (percent-decoded); any other scheme is refused with
  /// `IllegalArgumentException`.
  explicit Path(const Uri& uri);
  /// The text read as a `FilePath`: an absolute text ignores `base`, a
  /// relative one is appended to it with `/`.
  Path(std::string_view text, const Path& base);

  const PlatformPath& wrapped() const noexcept { return wrapped_; }

  /// The chunk's text resolved against this path and normalised. Throws
  /// `PathError::AbsolutePathOutsideRoot` when the chunk climbs above the
  /// root.
  Path operator/(const PathChunk& chunk) const;
  /// The relative path that leads from `base` to this path. Throws
  /// `IllegalArgumentException` when the two lie on different filesystems.
  RelPath relativeTo(const Path& base) const;

  /// The last segment, or nothing for the root.
  std::optional<std::string> lastOpt() const;
  /// The last segment; throws `PathError::LastOnEmptyPath` for the root.
  std::string last() const;
  std::int32_t segmentCount() const noexcept;
  /// One segment, from 0; throws `IllegalArgumentException` out of range.
  const std::string& getSegment(std::int32_t index) const;
  /// Whether `target`'s segments are a leading run of this path's.
  bool startsWith(const Path& target) const noexcept;
  const FileSystem& fileSystem() const noexcept { return wrapped_.fileSystem(); }

  /// The text form through the scoped serializer: "/" for the root, else
  /// "/" and the segments joined with "/".
  std::string toString() const;
  /// The platform path through the scoped serializer.
  PlatformPath toNIO() const;
  /// The platform file object through the scoped serializer.
  std::filesystem::path toIO() const;
  /// Opens the file for reading; throws the platform's file errors
  /// (`NoSuchFileException`, `AccessDeniedException`, ...) with the path.
  std::unique_ptr<strevo::InputStream> getInputStream() const;

  friend bool operator==(const Path& a, const Path& b) noexcept {
    return a.wrapped_.elements() == b.wrapped_.elements();
  }
  /// Fewer segments first, then segments pair by pair by UTF-16 code units.
  friend std::strong_ordering operator<=>(const Path& a, const Path& b) noexcept;
  std::size_t hash() const noexcept { return wrapped_.hash(); }

 private:
  struct Normalised {};
  Path(PlatformPath normalised, Normalised) : wrapped_(std::move(normalised)) {}
  static PlatformPath build(PlatformPath converted);

  PlatformPath wrapped_;
};

/// The conversions behind every path constructor and text form. The one
/// implementation is `defaultPathSerializer()`; `pathSerializer()` holds the
/// one in use.
class Path::Serializer {
 public:
  virtual ~Serializer() = default;
  virtual std::string serializeString(const Path& p) const = 0;
  virtual std::filesystem::path serializeFile(const Path& p) const = 0;
  virtual PlatformPath serializePath(const Path& p) const = 0;
  virtual PlatformPath deserialize(std::string_view text) const = 0;
  virtual PlatformPath deserialize(const std::filesystem::path& file) const = 0;
  virtual PlatformPath deserialize(const PlatformPath& path) const = 0;
  /// A "file" URI to the path it names, percent-decoded. Refuses other
  /// schemes ("fylo.Path can only be created from a "file" URI scheme, but
  /// found "S"") and URIs that do not name a path ("URI has a query
  /// component", ...) with `IllegalArgumentException`.
  virtual PlatformPath deserialize(const Uri& uri) const = 0;
};

/// A path of any of the three kinds.
class FilePath {
 public:
  using Value = std::variant<Path, SubPath, RelPath>;

  /// An absolute text gives a `Path`, a relative one a `SubPath` when it does
  /// not climb, else a `RelPath`. Fails as the chosen kind's constructor does.
  static FilePath apply(std::string_view text);

  const Value& value() const noexcept { return value_; }
  /// The text form of the kind held.
  std::string toString() const;

 private:
  explicit FilePath(Value v) : value_(std::move(v)) {}
  Value value_;
};

/// The serializer that the process starts with: the wrapped path's text,
/// file object and the path itself; text and file objects parsed by the
/// platform parser, platform paths taken as they are.
const std::shared_ptr<const Path::Serializer>& defaultPathSerializer();
/// The serializer in use on this thread (initially the default one); read
/// at every conversion and text form.
const vantle::base::ScopedSetting<std::shared_ptr<const Path::Serializer>>& pathSerializer();

/// The ordering of paths as negative, zero or positive.
int pathOrdering(const Path& a, const Path& b) noexcept;

/// The drive root: always empty on this platform, so no value is
/// drive-relative.
const std::string& driveRoot();
/// Whether a value's text is relative to the drive root.
bool driveRelative(std::string_view text);

}  // namespace fylo

template <>
struct std::hash<fylo::Path> {
  std::size_t operator()(const fylo::Path& p) const noexcept { return p.hash(); }
};
