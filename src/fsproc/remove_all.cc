// Removing a whole tree: a post-order walk that never follows links, so
// only what lies below the path goes, never what a link points to.
#include <sys/stat.h>

#include "base/error.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "fsproc/walk.h"

namespace fylo {

void Remove::All::operator()(const Path& path, bool ignoreFailures) const {
  if (path.segmentCount() == 0) {
    throw vantle::base::IllegalArgumentException(
        "requirement failed: Cannot remove a root directory: " + path.toString());
  }
  checker().value()->onWrite(path);
  struct stat st {};
  if (::lstat(path.toString().c_str(), &st) != 0) return;
  const auto removeOne = [ignoreFailures](const Path& entry) {
    try {
      remove(entry, false);
    } catch (const std::exception&) {
      if (!ignoreFailures || vantle::base::isFatal(std::current_exception())) throw;
    }
  };
  if (S_ISDIR(st.st_mode)) {
    walk.stream(path, {}, /*preOrder=*/false).foreach (removeOne);
  }
  removeOne(path);
}

}  // namespace fylo
