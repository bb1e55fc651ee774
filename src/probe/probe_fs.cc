// vantle-probe fs: the file operations and walks of the fsproc layer on real
// files.
#include <string>

#include "fsproc/file_read.h"
#include "fsproc/package.h"
#include "fsproc/path.h"
#include "fsproc/walk.h"
#include "probe/probe.h"

namespace vantle::probe {

int runFs(const Args& args) {
  if (args.size() == 2 && args[0] == "walk") {
    // Pre-order, in the platform's listing order: each entry relative to
    // DIR, a tab and its kind.
    const fylo::Path dir(args[1], fylo::pwd());
    fylo::walk.stream.attrs(dir, {}, true).foreach ([&](const fylo::WalkItem& item) {
      line(item.first.relativeTo(dir).toString() + "\t" +
           std::string(fylo::toString(item.second.fileType)));
    });
    return 0;
  }
  if (args.size() == 2 && args[0] == "read") {
    out(fylo::read(fylo::Path(args[1], fylo::pwd())));
    return 0;
  }
  if (args.size() == 2 && args[0] == "lines") {
    // Collected first, so that a malformed file prints only the error.
    for (const std::string& l : fylo::read.lines(fylo::Path(args[1], fylo::pwd()))) line(l);
    return 0;
  }
  throw UsageError{"expected: walk DIR | read FILE | lines FILE"};
}

}  // namespace vantle::probe
