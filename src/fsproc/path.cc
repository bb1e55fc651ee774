// Absolute paths: construction with the ".." test and the absolute
// requirement, `/`, relativisation, segments, orderings and `FilePath`.
#include "fsproc/path.h"

#include <algorithm>

#include "base/error.h"
#include "fsproc/path_error.h"

namespace fylo {

// The pointer must not be null, and the text ends at its first NUL; the other two text forms carry
// an embedded NUL on to the conversion.
Path::Path(const char* text) : Path(std::string_view(text)) {}
Path::Path(const std::string& text) : Path(std::string_view(text)) {}
// Drive-relative values would be completed with the drive root first; on this
// platform the drive root is empty, so no value is drive-relative.
Path::Path(std::string_view text)
    : wrapped_(build(PathConvertible<std::string_view>::apply(text))) {}
Path::Path(const std::filesystem::path& file)
    : wrapped_(build(PathConvertible<std::filesystem::path>::apply(file))) {}
Path::Path(const PlatformPath& path)
    : wrapped_(build(PathConvertible<PlatformPath>::apply(path))) {}
Path::Path(const Uri& uri) : wrapped_(build(PathConvertible<Uri>::apply(uri))) {}

namespace {

// Whether `text` is a relative path of plain names only ("out", "a/b"): no
// empty, "." or ".." element and no NUL character.
bool isPlainRelative(std::string_view text) {
  // Both cases go back to the caller's slower route, where the parser decides what they mean.
  if (text.empty() || text.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    // Without a further slash the count is huge and `substr` cuts it at the end of the text. After
    // a trailing slash, as in "a/", the name is empty, so the text does not count as plain.
    const std::string_view name = text.substr(start, slash - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

// Delegating to the copy constructor makes this object a complete path first, so the branches
// below can extend or replace it.
Path::Path(std::string_view text, const Path& base) : Path(base) {
  // Plain names extend the base as they are: it stays normalised.
  if (isPlainRelative(text)) {
    std::size_t start = 0;
    // For "a/b" the first round appends "a" and moves `start` to 2; the second finds no slash,
    // appends "b" and sets `start` to 4, past the size of 3, which ends the loop.
    while (start <= text.size()) {
      const std::size_t slash = std::min(text.find('/', start), text.size());
      wrapped_ = wrapped_.withName(text.substr(start, slash - start));
      start = slash + 1;
    }
    return;
  }
  const FilePath parsed = FilePath::apply(text);
  if (const auto* p = std::get_if<Path>(&parsed.value())) {
    *this = *p;
  } else if (const auto* s = std::get_if<SubPath>(&parsed.value())) {
    *this = base / *s;
  } else {
    *this = base / std::get<RelPath>(parsed.value());
  }
}

PlatformPath Path::build(const PlatformPath& converted) {
  const auto& elements = converted.elements();
  // Counted before normalising, which would remove the evidence. At most half the elements,
  // rounded down, may be "..", wherever they stand: "/a/../b" has 1 in 3 and passes (1 > 1 is
  // false), "/.." has 1 in 1 and throws (1 > 0). Relative values meet this test first, so ".."
  // fails here and not at the absolute check.
  const auto k = static_cast<std::size_t>(std::count(elements.begin(), elements.end(), ".."));
  if (k > elements.size() / 2) throw PathError::AbsolutePathOutsideRoot::instance();
  PlatformPath normalised = converted.normalize();
  if (!normalised.isAbsolute()) {
    throw vantle::base::requirementFailed(normalised.text() + " is not an absolute path");
  }
  return normalised;
}

Path Path::operator/(const PathChunk& chunk) const {
  // A string chunk is one checked name, so the joined path is normalised
  // already; a NUL character is left to the parser to refuse.
  if (chunk.kind() == PathChunk::Kind::String && chunk.toString().find('\0') == std::string::npos) {
    return Path(wrapped_.withName(chunk.toString()), Normalised{});
  }
  // The climb is measured against the segments present before the join: "/a" with two ups throws
  // (2 > 1), while "/a/b" with "../c" passes (1 > 2 is false) and "/a/b/../c" normalises to
  // "/a/c".
  if (chunk.ups() > segmentCount()) throw PathError::AbsolutePathOutsideRoot::instance();
  const PlatformPath joined =
      wrapped_.resolve(PlatformPath::parse(chunk.toString(), wrapped_.fileSystem()));
  PlatformPath normalised = joined.normalize();
  if (!normalised.isAbsolute()) {
    throw vantle::base::requirementFailed(normalised.text() + " is not an absolute path");
  }
  return Path(std::move(normalised), Normalised{});
}

RelPath Path::relativeTo(const Path& base) const {
  // Filesystems are told apart by address, so two separate objects differ even if they are alike.
  if (&fileSystem() != &base.fileSystem()) {
    throw vantle::base::IllegalArgumentException("Paths " + toString() + " and " + base.toString() +
                                                 " are on different filesystems");
  }
  const PlatformPath relative = wrapped_.relativize(base.wrapped_);
  std::vector<std::string> elements;
  if (!relative.isEmpty()) elements = relative.elements();
  // The leading run of ".." becomes the ups and the rest the segments: "../../c/d" gives 2 and {c,
  // d}. With nothing but "..", `firstName` is the end and the segments stay empty.
  const auto firstName = std::find_if(elements.begin(), elements.end(),
                                      [](const std::string& e) { return e != ".."; });
  const auto ups = static_cast<std::int32_t>(firstName - elements.begin());
  return RelPath(std::vector<std::string>(firstName, elements.end()), ups);
}

std::optional<std::string> Path::lastOpt() const {
  if (wrapped_.elements().empty()) return std::nullopt;
  return wrapped_.elements().back();
}

std::string Path::last() const {
  if (wrapped_.elements().empty()) throw PathError::LastOnEmptyPath();
  return wrapped_.elements().back();
}

std::int32_t Path::segmentCount() const noexcept {
  return static_cast<std::int32_t>(wrapped_.elementCount());
}

const std::string& Path::getSegment(std::int32_t index) const {
  // Checked while still signed: a negative index cast to `size_t` would become a huge one.
  if (index < 0 || index >= segmentCount()) throw vantle::base::IllegalArgumentException();
  return wrapped_.elements()[static_cast<std::size_t>(index)];
}

bool Path::startsWith(const Path& target) const noexcept {
  return wrapped_.startsWith(target.wrapped_);
}

// The text follows the serializer in effect on the calling thread, so it can change while the path
// does not; `wrapped().text()` is independent of it.
std::string Path::toString() const { return pathSerializer().value()->serializeString(*this); }

PlatformPath Path::toNIO() const { return pathSerializer().value()->serializePath(*this); }

std::filesystem::path Path::toIO() const { return pathSerializer().value()->serializeFile(*this); }

std::strong_ordering operator<=>(const Path& a, const Path& b) noexcept {
  const int c = pathOrdering(a, b);
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

// Compares segments alone, as `==` does, so equal segments on two filesystems rank as equal.
int pathOrdering(const Path& a, const Path& b) noexcept {
  return detail::compareSegments(a.wrapped().elements(), b.wrapped().elements());
}

FilePath FilePath::apply(std::string_view text) {
  if (driveRelative(text) || PlatformPath::parse(text).isAbsolute()) return FilePath(Path(text));
  // The kind can be chosen only after parsing, because a ".." in the text need not climb: "a/../b"
  // has no ups left and becomes a `SubPath`.
  RelPath r(text);
  if (r.ups() == 0) return FilePath(r.asSubPath());
  return FilePath(std::move(r));
}

std::string FilePath::toString() const {
  return std::visit([](const auto& p) { return p.toString(); }, value_);
}

const std::string& driveRoot() {
  // The root of the absolute working directory: "/" on this platform, which
  // stands for no drive at all.
  static const std::string root;
  return root;
}

bool driveRelative(std::string_view text) {
  // An empty drive root switches the test off; the check for empty text must precede `front()`.
  return !driveRoot().empty() && !text.empty() && (text.front() == '\\' || text.front() == '/');
}

}  // namespace fylo
