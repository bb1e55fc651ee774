// What may follow `/` on a path: one literal segment (validated when the
// chunk is made), a relative path or a sub-path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fylo {

class RelPath;
class SubPath;

/// A chunk adds its `segments` after climbing `ups` levels first. Plain
/// strings convert implicitly into string chunks, so every literal segment
/// appended with `/` is checked by `checkSegment`.
class PathChunk {
 public:
  enum class Kind { String, Rel, Sub };

  /// A string chunk; throws `PathError::InvalidSegment` for a segment that is
  /// empty, ".", ".." or holds "/".
  PathChunk(const char* segment);         // NOLINT: implicit by design
  PathChunk(const std::string& segment);  // NOLINT
  PathChunk(std::string_view segment);    // NOLINT
  /// A relative chunk: the path's segments and ups.
  PathChunk(const RelPath& path);  // NOLINT
  /// A sub-path chunk: the path's segments, no ups.
  PathChunk(const SubPath& path);  // NOLINT

  Kind kind() const noexcept { return kind_; }
  const std::vector<std::string>& segments() const noexcept { return segments_; }
  std::int32_t ups() const noexcept { return ups_; }
  /// The segment itself, or the text of the relative path.
  const std::string& toString() const noexcept { return text_; }

 private:
  Kind kind_;
  std::vector<std::string> segments_;
  std::int32_t ups_ = 0;
  std::string text_;
};

}  // namespace fylo
