// Path errors and segment validation, with their fixed texts.
#include "fsproc/path_error.h"

namespace fylo {

namespace {

constexpr const char* kHint =
    "If you are dealing with dynamic path-strings coming from external sources, use the "
    "Path(...)/RelPath(...)/SubPath(...) constructor calls to convert them.";

}  // namespace

// The base class is initialised before the members, so `errorMsg` still sees both texts before
// they are moved away; it must not rely on any member of the new object.
PathError::InvalidSegment::InvalidSegment(std::string segment, std::string msg)
    : IllegalArgumentException("fylo.PathError.InvalidSegment", errorMsg(segment, msg), nullptr),
      segment_(std::move(segment)),
      msg_(std::move(msg)) {}

std::string PathError::InvalidSegment::errorMsg(const std::string& segment,
                                                const std::string& msg) {
  return "[" + segment + "] is not a valid path segment. " + msg;
}

PathError::AbsolutePathOutsideRoot::AbsolutePathOutsideRoot()
    : IllegalArgumentException(
          "fylo.PathError.AbsolutePathOutsideRoot",
          "The path created has enough ..s that it would start outside the root directory",
          nullptr) {}

// `throw` on the returned reference copies the shared object, so a handler holds its own copy and
// the static stays as it was.
const PathError::AbsolutePathOutsideRoot& PathError::AbsolutePathOutsideRoot::instance() {
  static const AbsolutePathOutsideRoot shared;
  return shared;
}

PathError::LastOnEmptyPath::LastOnEmptyPath()
    : IllegalArgumentException("fylo.PathError.LastOnEmptyPath", "empty path has no last segment",
                               nullptr) {}

// Returns quietly for a valid segment. Only the exact names "." and ".." are refused, so "..." and
// ".a" pass; a NUL passes as well and is dealt with when the chunk is appended.
void checkSegment(const std::string& segment) {
  // Throws on every call, so each check below runs only if those before it found nothing.
  auto fail = [&](const std::string& reason) { throw PathError::InvalidSegment(segment, reason); };
  // Tested first, so "../a" is reported for its slash and not for the dots.
  if (segment.find('/') != std::string::npos) {
    fail(std::string("[/] is not a valid character to appear in a non-literal path segment. ") +
         kHint);
  }
  if (segment.empty()) fail(std::string("Tavrin does not allow empty path segments. ") + kHint);
  if (segment == ".") {
    fail(std::string("Tavrin does not allow [.] in a non-literal path segment. ") + kHint);
  }
  if (segment == "..") {
    fail(std::string("Tavrin does not allow [..] in a non-literal path segment. ") + kHint +
         "If you want to use the `..` segment manually to represent going up "
         "one level in the path, use the `up` segment from `fylo.up` "
         "e.g. an external path foo/bar/../baz translates into 'foo/'bar/up/'baz.");
  }
}

}  // namespace fylo
