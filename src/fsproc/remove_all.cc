// Removing a whole tree: a post-order walk that never follows links, so
// only what lies below the path goes, never what a link points to.
#include "base/error.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "fsproc/walk.h"

namespace fylo {

void Remove::All::operator()(const Path& path, bool ignoreFailures) const {
  if (path.segmentCount() == 0) {
    throw vantle::base::requirementFailed("Cannot remove a root directory: " + path.toString());
  }
  checker().value()->onWrite(path);
  const bool link = isLink(path);
  if (!link && !exists(path)) return;  // nothing there, not even a dangling link
  const auto removeOne = [ignoreFailures](const Path& entry) {
    try {
      remove(entry, false);
    } catch (const std::exception&) {
      if (!ignoreFailures || vantle::base::isFatal(std::current_exception())) throw;
    }
  };
  if (!link && isDir(path)) {
    walk.stream(path, {}, /*preOrder=*/false).foreach (removeOne);
  }
  removeOne(path);
}

}  // namespace fylo
