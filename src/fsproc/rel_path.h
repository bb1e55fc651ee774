// Relative path values: `RelPath`, which may begin with steps up, and
// `SubPath`, which never climbs. Immutable; equal values of the two kinds
// (no ups, same segments) compare and hash alike.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fsproc/path_chunk.h"

namespace fylo {

class PlatformPath;
class SubPath;
class Uri;

/// A relative path: `ups` leading steps up, then segments. Segments given to
/// the segment constructor are not validated again.
class RelPath {
 public:
  /// Throws `IllegalArgumentException` ("requirement failed: ups must be
  /// non-negative, but it is N in TEXT") for a negative `ups`.
  RelPath(std::vector<std::string> segments, std::int32_t ups);

  /// Converts a value (text, file object, platform path, URI). Absolute
  /// input fails with "requirement failed: P is not a relative path" (P the
  /// parsed path); a NUL character with `InvalidPathException`.
  explicit RelPath(const char* text);
  explicit RelPath(const std::string& text);
  explicit RelPath(std::string_view text);
  explicit RelPath(const std::filesystem::path& file);
  explicit RelPath(const PlatformPath& path);
  explicit RelPath(const Uri& uri);

  /// Builds a path from strings left to right: ".." climbs one level, any
  /// other string is a literal segment (`PathError::InvalidSegment` when
  /// invalid).
  static RelPath fromStringSegments(const std::vector<std::string>& strings);

  const std::vector<std::string>& segments() const noexcept { return segments_; }
  std::int32_t ups() const noexcept { return ups_; }

  /// Drops as many trailing segments as the chunk climbs (climbing further
  /// adds ups), then appends its segments. Never fails.
  RelPath operator/(const PathChunk& chunk) const;
  /// A path with `segments` and `ups` plus this path's ups.
  RelPath make(std::vector<std::string> segments, std::int32_t ups) const;
  /// The same segments as a sub-path; throws `IllegalArgumentException`
  /// ("requirement failed: ups must be zero, but it is N in TEXT") with ups.
  SubPath asSubPath() const;

  /// The last segment, or nothing.
  std::optional<std::string> lastOpt() const;
  /// The last segment; throws `PathError::LastOnEmptyPath` without segments.
  std::string last() const;

  /// ".." `ups` times, then the segments, all joined with "/".
  std::string toString() const;

  friend bool operator==(const RelPath& a, const RelPath& b) noexcept {
    return a.ups_ == b.ups_ && a.segments_ == b.segments_;
  }
  friend bool operator==(const RelPath& a, const SubPath& b) noexcept;
  /// By ups, then segment count, then segments by UTF-16 code units.
  friend std::strong_ordering operator<=>(const RelPath& a, const RelPath& b) noexcept;
  /// The hash of the segments plus `ups`.
  std::size_t hash() const noexcept;

 private:
  static RelPath fromPlatform(const PlatformPath& parsed, bool driveRelative);

  std::vector<std::string> segments_;
  std::int32_t ups_ = 0;
};

/// A relative path that never climbs.
class SubPath {
 public:
  explicit SubPath(std::vector<std::string> segments) : segments_(std::move(segments)) {}

  /// `RelPath` of the value, then `asSubPath`.
  explicit SubPath(const char* text);
  explicit SubPath(const std::string& text);
  explicit SubPath(std::string_view text);
  explicit SubPath(const std::filesystem::path& file);
  explicit SubPath(const PlatformPath& path);
  explicit SubPath(const Uri& uri);

  const std::vector<std::string>& segments() const noexcept { return segments_; }

  /// As on `RelPath`; a chunk that climbs above the start fails with the
  /// "ups must be zero" error.
  SubPath operator/(const PathChunk& chunk) const;

  std::optional<std::string> lastOpt() const;
  /// The last segment; throws `PathError::LastOnEmptyPath` without segments.
  std::string last() const;
  /// The segments joined with "/".
  std::string toString() const;

  friend bool operator==(const SubPath& a, const SubPath& b) noexcept {
    return a.segments_ == b.segments_;
  }
  /// By segment count, then segments by UTF-16 code units.
  friend std::strong_ordering operator<=>(const SubPath& a, const SubPath& b) noexcept;
  /// The hash of the segments.
  std::size_t hash() const noexcept;

 private:
  std::vector<std::string> segments_;
};

/// The orderings as negative, zero or positive.
int relPathOrdering(const RelPath& a, const RelPath& b) noexcept;
int subPathOrdering(const SubPath& a, const SubPath& b) noexcept;

/// One level up (no segments, ups 1), the empty relative path and the empty
/// sub-path.
inline const RelPath up{std::vector<std::string>{}, 1};
inline const RelPath rel{std::vector<std::string>{}, 0};
inline const SubPath sub{std::vector<std::string>{}};

namespace detail {
/// Compares segment lists by count, then pair by pair by UTF-16 code units.
int compareSegments(const std::vector<std::string>& a, const std::vector<std::string>& b) noexcept;
}  // namespace detail

}  // namespace fylo

template <>
struct std::hash<fylo::RelPath> {
  std::size_t operator()(const fylo::RelPath& p) const noexcept { return p.hash(); }
};
template <>
struct std::hash<fylo::SubPath> {
  std::size_t operator()(const fylo::SubPath& p) const noexcept { return p.hash(); }
};
