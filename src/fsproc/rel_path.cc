// Relative paths and sub-paths: construction from values, `/`, text forms,
// equality across the two kinds and their orderings.
#include "fsproc/rel_path.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"
#include "fsproc/path.h"
#include "fsproc/path_error.h"

namespace fylo {

namespace {

// A negative `ups` adds no "..", so the constructor can use this for its error text: -2 with {"a"}
// reads "a".
std::string relText(const std::vector<std::string>& segments, std::int32_t ups) {
  std::string out;
  for (std::int32_t i = 0; i < ups; ++i) {
    if (!out.empty()) out += '/';
    out += "..";
  }
  for (const std::string& s : segments) {
    if (!out.empty() || ups > 0) out += '/';
    out += s;
  }
  return out;
}

std::optional<std::string> lastOf(const std::vector<std::string>& segments) {
  // `back()` on an empty vector is undefined, so the empty case has to be caught first.
  if (segments.empty()) return std::nullopt;
  return segments.back();
}

std::strong_ordering toOrdering(int c) noexcept {
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

}  // namespace

RelPath::RelPath(std::vector<std::string> segments, std::int32_t ups)
    : segments_(std::move(segments)), ups_(ups) {
  // The check reads the members because the parameter `segments` has already been moved from.
  if (ups_ < 0) {
    throw vantle::base::requirementFailed("ups must be non-negative, but it is " +
                                          std::to_string(ups_) + " in " + relText(segments_, ups_));
  }
}

RelPath::RelPath(const char* text) : RelPath(std::string_view(text)) {}
RelPath::RelPath(const std::string& text) : RelPath(std::string_view(text)) {}
RelPath::RelPath(std::string_view text)
    : RelPath(fromPlatform(PathConvertible<std::string_view>::apply(text), driveRelative(text))) {}
RelPath::RelPath(const std::filesystem::path& file)
    : RelPath(fromPlatform(PathConvertible<std::filesystem::path>::apply(file),
                           driveRelative(file.native()))) {}
RelPath::RelPath(const PlatformPath& path)
    : RelPath(fromPlatform(PathConvertible<PlatformPath>::apply(path), false)) {}
RelPath::RelPath(const Uri& uri) : RelPath(fromPlatform(PathConvertible<Uri>::apply(uri), false)) {}

// Turns the normalised path into a count and a list: "a/../../b" becomes "../b", hence ups 1 and
// segments {"b"}.
RelPath RelPath::fromPlatform(const PlatformPath& parsed, bool isDriveRelative) {
  // Either condition refuses, so drive-relative input fails even when `isAbsolute()` is false.
  if (parsed.isAbsolute() || isDriveRelative) {
    throw vantle::base::requirementFailed(parsed.text() + " is not a relative path");
  }
  std::vector<std::string> segments;
  std::int32_t ups = 0;
  // After normalisation every ".." is at the front.
  for (std::string& e : chunkify(parsed.normalize())) {
    if (e == "..") {
      ++ups;
    } else {
      segments.push_back(std::move(e));
    }
  }
  return RelPath(std::move(segments), ups);
}

RelPath RelPath::fromStringSegments(const std::vector<std::string>& strings) {
  RelPath out = rel;
  // Each string is joined onto the path so far, so ".." removes the segment before it or, with
  // none left, adds an up: {"a", "..", "..", "b"} passes through "a", "", ".." and ends as "../b".
  for (const std::string& s : strings) out = s == ".." ? out / up : out / PathChunk(s);
  return out;
}

// For "../a/b" / "../../../c", `count` is 2 and `climb` is 3, so no segment is kept and one step
// lies beyond the start; `make` adds this path's own up, giving "../../c".
RelPath RelPath::operator/(const PathChunk& chunk) const {
  const std::size_t count = segments_.size();
  const auto climb = static_cast<std::size_t>(chunk.ups());
  // The cap at `count` keeps the end iterator from moving before `begin()`.
  std::vector<std::string> next(
      segments_.begin(),
      segments_.begin() + static_cast<std::ptrdiff_t>(count - std::min(climb, count)));
  next.insert(next.end(), chunk.segments().begin(), chunk.segments().end());
  // Compared before subtracting, because the unsigned difference would wrap when the chunk climbs
  // less than `count`.
  const auto beyond = static_cast<std::int32_t>(climb > count ? climb - count : 0);
  return make(std::move(next), beyond);
}

RelPath RelPath::make(std::vector<std::string> segments, std::int32_t ups) const {
  // The sum goes through the constructor, so a negative total throws there.
  return RelPath(std::move(segments), ups + ups_);
}

SubPath RelPath::asSubPath() const {
  if (ups_ != 0) {
    throw vantle::base::requirementFailed("ups must be zero, but it is " + std::to_string(ups_) +
                                          " in " + toString());
  }
  return SubPath(segments_);
}

// Ups are not segments: ".." alone yields nothing here and makes `last` throw.
std::optional<std::string> RelPath::lastOpt() const { return lastOf(segments_); }

std::string RelPath::last() const {
  if (segments_.empty()) throw PathError::LastOnEmptyPath();
  return segments_.back();
}

std::string RelPath::toString() const { return relText(segments_, ups_); }

bool operator==(const RelPath& a, const SubPath& b) noexcept {
  // With any ups the two kinds are unequal, whatever the segments.
  return a.ups_ == 0 && a.segments_ == b.segments();
}

std::strong_ordering operator<=>(const RelPath& a, const RelPath& b) noexcept {
  return toOrdering(relPathOrdering(a, b));
}

std::size_t RelPath::hash() const noexcept {
  // `ups` is added last and plainly, so at zero the hash is that of the segments alone and agrees
  // with an equal `SubPath`.
  return detail::hashStrings(segments_) + static_cast<std::size_t>(ups_);
}

// Parsing resolves ".." before ups are checked, so "a/../b" is accepted while "../a" is refused.
SubPath::SubPath(const char* text) : SubPath(RelPath(text).asSubPath()) {}
SubPath::SubPath(const std::string& text) : SubPath(RelPath(text).asSubPath()) {}
SubPath::SubPath(std::string_view text) : SubPath(RelPath(text).asSubPath()) {}
SubPath::SubPath(const std::filesystem::path& file) : SubPath(RelPath(file).asSubPath()) {}
SubPath::SubPath(const PlatformPath& path) : SubPath(RelPath(path).asSubPath()) {}
SubPath::SubPath(const Uri& uri) : SubPath(RelPath(uri).asSubPath()) {}

SubPath SubPath::operator/(const PathChunk& chunk) const {
  // The climb is judged after the whole chunk has been applied: `SubPath("a") / up` is the empty
  // sub-path, and one more `/ up` throws.
  return (RelPath(segments_, 0) / chunk).asSubPath();
}

std::optional<std::string> SubPath::lastOpt() const { return lastOf(segments_); }

std::string SubPath::last() const {
  if (segments_.empty()) throw PathError::LastOnEmptyPath();
  return segments_.back();
}

std::string SubPath::toString() const { return relText(segments_, 0); }

std::strong_ordering operator<=>(const SubPath& a, const SubPath& b) noexcept {
  return toOrdering(subPathOrdering(a, b));
}

std::size_t SubPath::hash() const noexcept { return detail::hashStrings(segments_); }

int relPathOrdering(const RelPath& a, const RelPath& b) noexcept {
  // Ups outrank segments, so "z" sorts before "..".
  if (a.ups() != b.ups()) return a.ups() < b.ups() ? -1 : 1;
  return detail::compareSegments(a.segments(), b.segments());
}

int subPathOrdering(const SubPath& a, const SubPath& b) noexcept {
  return detail::compareSegments(a.segments(), b.segments());
}

namespace detail {

int compareSegments(const std::vector<std::string>& a, const std::vector<std::string>& b) noexcept {
  // Count outranks content, so "b" sorts before "a/a"; equal sizes also keep `b[i]` in range
  // below.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // By UTF-16 units U+10000 (first unit D800) sorts before U+E000, the reverse of UTF-8 byte
    // order.
    const int c = vantle::base::compareUtf16(a[i], b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

}  // namespace detail
}  // namespace fylo
