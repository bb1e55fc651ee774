// Lexical rules of platform paths. Everything here is pure text work, linear
// in the length of the path, with no recursion.
#include "fsproc/platform_path.h"

#include <algorithm>
#include <functional>

#include "base/error.h"

namespace fylo {

// Splits path text into a root flag and name elements, and does all later work on that list,
// joining it back only when text is asked for. Operations that build a new element list pass it
// through the private constructor, which keeps the rule that a relative path has at least one
// element. A path holds a pointer to its filesystem, and equality compares that pointer, so the
// default filesystem has to be this single static object. Resolving and appending never normalise,
// so callers that need "." and ".." removed must call normalize themselves, and do so before
// relativize.
const FileSystem& FileSystem::defaultFs() noexcept {
  static const FileSystem fs("default");
  return fs;
}

PlatformPath::PlatformPath() : fs_(&FileSystem::defaultFs()), elements_{std::string()} {}

PlatformPath::PlatformPath(const FileSystem* fs, bool absolute, std::vector<std::string> elements)
    : fs_(fs), absolute_(absolute), elements_(std::move(elements)) {
  // Turns an empty relative list into the empty path, so normalize of "a/.." and relativize of
  // equal paths need no special case. An absolute path with no elements is the root and stays so.
  if (!absolute_ && elements_.empty()) elements_.emplace_back();
}

PlatformPath PlatformPath::parse(std::string_view text, const FileSystem& fs) {
  if (text.find('\0') != std::string_view::npos) {
    throw vantle::base::InvalidPathException("Nul character not allowed: " + std::string(text));
  }
  if (text.empty()) return PlatformPath(&fs, false, {});
  std::vector<std::string> elements;
  elements.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '/')) + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = text.find('/', pos);
    const std::size_t end = next == std::string_view::npos ? text.size() : next;
    // Skips the gaps left by leading, doubled and trailing slashes: "/a//b/" yields just "a" and
    // "b", and "///" yields the root.
    if (end > pos) elements.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return PlatformPath(&fs, text.front() == '/', std::move(elements));
}

PlatformPath PlatformPath::fromFile(const std::filesystem::path& file) {
  return parse(file.native());
}

bool PlatformPath::isEmpty() const noexcept {
  return !absolute_ && elements_.size() == 1 && elements_.front().empty();
}

std::string PlatformPath::text() const {
  // Every path is named by its text at each file operation: the text is
  // sized once and filled in place.
  std::size_t size = absolute_ ? 1 : 0;
  for (const std::string& e : elements_) size += e.size() + 1;
  // Each element was counted with one separator, but the last has none: "/a/b" is 1 + 2 + 2 - 1 =
  // 4. The buffer starts out full of slashes, so only the names need copying.
  if (!elements_.empty()) --size;
  std::string out(size, '/');
  std::size_t at = absolute_ ? 1 : 0;
  for (const std::string& e : elements_) {
    e.copy(out.data() + at, e.size());
    at += e.size() + 1;
  }
  return out;
}

PlatformPath PlatformPath::root() const {
  return absolute_ ? PlatformPath(fs_, true, {}) : PlatformPath(fs_, false, {});
}

PlatformPath PlatformPath::normalize() const {
  std::vector<std::string> kept;
  kept.reserve(elements_.size());
  for (const std::string& e : elements_) {
    if (e == "." || (e.empty() && isEmpty())) continue;
    if (e == "..") {
      // A kept ".." cannot be cancelled by another one: relative "a/../../b" drops "a", keeps the
      // second "..", and ends as "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute_) {
        kept.push_back(e);  // a relative path keeps its leading steps up
      }
      continue;
    }
    kept.push_back(e);
  }
  return PlatformPath(fs_, absolute_, std::move(kept));
}

PlatformPath PlatformPath::resolve(const PlatformPath& other) const {
  if (other.absolute_) return other;
  if (other.isEmpty()) return *this;
  if (isEmpty()) return other;
  std::vector<std::string> joined = elements_;
  joined.insert(joined.end(), other.elements_.begin(), other.elements_.end());
  return PlatformPath(fs_, absolute_, std::move(joined));
}

PlatformPath PlatformPath::withName(std::string_view name) const {
  // The empty element must be replaced, not followed: the list "" and "c" would print as "/c"
  // although the path is relative.
  if (isEmpty()) return PlatformPath(fs_, false, {std::string(name)});
  std::vector<std::string> joined;
  joined.reserve(elements_.size() + 1);
  joined.insert(joined.end(), elements_.begin(), elements_.end());
  joined.emplace_back(name);
  return PlatformPath(fs_, absolute_, std::move(joined));
}

PlatformPath PlatformPath::relativize(const PlatformPath& base) const {
  const std::vector<std::string>& b = base.elements_;
  std::size_t common = 0;
  while (common < elements_.size() && common < b.size() && elements_[common] == b[common]) {
    ++common;
  }
  // One step up for each base element past the common run; "/a/c/d" against "/a/b" gives "..",
  // "c", "d".
  std::vector<std::string> out(b.size() - common, "..");
  out.insert(out.end(), elements_.begin() + static_cast<std::ptrdiff_t>(common), elements_.end());
  return PlatformPath(fs_, false, std::move(out));
}

bool PlatformPath::startsWith(const PlatformPath& prefix) const noexcept {
  // The size test must come first, because std::equal reads as many elements here as the prefix
  // has.
  if (absolute_ != prefix.absolute_ || prefix.elements_.size() > elements_.size()) return false;
  return std::equal(prefix.elements_.begin(), prefix.elements_.end(), elements_.begin());
}

bool operator==(const PlatformPath& a, const PlatformPath& b) noexcept {
  return a.fs_ == b.fs_ && a.absolute_ == b.absolute_ && a.elements_ == b.elements_;
}

std::size_t PlatformPath::hash() const noexcept {
  // The filesystem is left out, which still gives equal paths equal hashes.
  return detail::hashStrings(elements_) ^ (absolute_ ? 0x9e3779b97f4a7c15ULL : 0);
}

std::vector<std::string> chunkify(const PlatformPath& path) {
  std::vector<std::string> out;
  for (const std::string& e : path.elements()) {
    // Keeps "..", so "./a/.." gives "a" and "..".
    if (!e.empty() && e != ".") out.push_back(e);
  }
  return out;
}

namespace detail {

std::size_t hashStrings(const std::vector<std::string>& strings) noexcept {
  std::size_t h = 0xcbf29ce484222325ULL;
  for (const std::string& s : strings) {
    // Mixing in shifted copies of the running value makes the result depend on order.
    h ^= std::hash<std::string>{}(s) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

}  // namespace detail
}  // namespace fylo
