// The platform path: the operating system's own parsed path value that every
// fylo path wraps. It knows only lexical rules (parsing, normalisation,
// resolution, relativisation, prefix test); it never touches the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fylo {

/// A filesystem that platform paths belong to. Only paths of the same
/// filesystem can be related to each other; every path built from text
/// belongs to `FileSystem::defaultFs()`. Paths refer to their filesystem, so
/// one made by a caller must outlive the paths that belong to it.
class FileSystem {
 public:
  explicit FileSystem(std::string name) : name_(std::move(name)) {}
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  const std::string& name() const noexcept { return name_; }
  /// The process's own filesystem.
  static const FileSystem& defaultFs() noexcept;

 private:
  std::string name_;
};

/// A parsed path text: a root flag and the name elements between
/// separators. The root has no elements; the empty text is the empty path,
/// which has exactly one element, the empty string.
class PlatformPath {
 public:
  /// The empty path.
  PlatformPath();

  /// Parses text: runs of "/" count as one separator and a trailing "/" is
  /// dropped. Throws `InvalidPathException` ("Nul character not allowed: "
  /// and the text) when the text holds a NUL character.
  static PlatformPath parse(std::string_view text, const FileSystem& fs = FileSystem::defaultFs());
  /// The path of a file object (its text, parsed the same way).
  static PlatformPath fromFile(const std::filesystem::path& file);

  bool isAbsolute() const noexcept { return absolute_; }
  /// Whether this is the empty path (relative, one empty element).
  bool isEmpty() const noexcept;
  const std::vector<std::string>& elements() const noexcept { return elements_; }
  std::size_t elementCount() const noexcept { return elements_.size(); }
  const FileSystem& fileSystem() const noexcept { return *fs_; }

  /// "/" for an absolute path, then the elements joined with "/".
  std::string text() const;
  /// The root of an absolute path ("/"); the empty path for a relative one.
  PlatformPath root() const;

  /// Removes "." elements and each element followed by ".."; in an absolute
  /// path a ".." with nothing before it goes too, in a relative one it stays.
  PlatformPath normalize() const;
  /// `other` if it is absolute, this path if `other` is empty, `other` if this
  /// is empty, else both joined with one "/". Never normalises.
  PlatformPath resolve(const PlatformPath& other) const;
  /// This path with one element more, `name`, which must be a plain name
  /// (not empty, not "." or "..", without "/" and NUL): what `resolve` of
  /// its parsed form gives, without parsing it.
  PlatformPath withName(std::string_view name) const;
  /// The path that leads from `base` to this one: a ".." for each element of
  /// `base` after the common leading run, then this path's elements after
  /// it. Both must be normalised and absolute; equal paths give the empty path.
  PlatformPath relativize(const PlatformPath& base) const;
  /// Whether both have the same root flag and `prefix`'s elements are a
  /// leading run of this path's elements.
  bool startsWith(const PlatformPath& prefix) const noexcept;

  /// Paths are equal when their filesystems and texts are.
  friend bool operator==(const PlatformPath& a, const PlatformPath& b) noexcept;
  /// A hash consistent with equality.
  std::size_t hash() const noexcept;

 private:
  PlatformPath(const FileSystem* fs, bool absolute, std::vector<std::string> elements);

  const FileSystem* fs_;
  bool absolute_ = false;
  std::vector<std::string> elements_;
};

/// The element texts of a path without every "." and every empty element
/// (so the empty path and "." give none).
std::vector<std::string> chunkify(const PlatformPath& path);

namespace detail {
/// A hash of a sequence of strings (order matters).
std::size_t hashStrings(const std::vector<std::string>& strings) noexcept;
}  // namespace detail

}  // namespace fylo

template <>
struct std::hash<fylo::PlatformPath> {
  std::size_t operator()(const fylo::PlatformPath& p) const noexcept { return p.hash(); }
};
