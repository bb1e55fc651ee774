// vantle-probe path: path values of the fsproc layer, built from the words
// given.
#include <algorithm>
#include <vector>

#include "fsproc/path.h"
#include "fsproc/path_error.h"
#include "probe/probe.h"

namespace vantle::probe {

// Picks the operation by its word and its exact number of arguments, so a known word with a
// missing or extra argument ends in the usage error. Texts go to the path types without a base
// directory, and errors those types raise pass to the caller.
int runPath(const Args& args) {
  const std::string what = args.empty() ? "" : args[0];
  if (args.size() == 2 && what == "abs") {
    line(fylo::Path(args[1]).toString());
  } else if (args.size() == 2 && what == "rel") {
    line(fylo::RelPath(args[1]).toString());
  } else if (args.size() == 2 && what == "sub") {
    line(fylo::SubPath(args[1]).toString());
  } else if (args.size() == 3 && what == "relativeTo") {
    line(fylo::Path(args[1]).relativeTo(fylo::Path(args[2])).toString());
  } else if (!args.empty() && what == "sort") {
    // All paths are built before the first is printed, so one that is rejected leaves no partial
    // list. With no paths nothing is printed.
    std::vector<fylo::Path> paths;
    for (std::size_t i = 1; i < args.size(); ++i) paths.emplace_back(args[i]);
    std::sort(paths.begin(), paths.end());
    for (const fylo::Path& p : paths) line(p.toString());
  } else if (args.size() == 2 && what == "segment") {
    // Called for its exception alone: "ok" is printed when it returns.
    fylo::checkSegment(args[1]);
    line("ok");
  } else if (args.size() == 2 && what == "uri") {
    line(fylo::Path(fylo::Uri::parse(args[1])).toString());
  } else {
    throw UsageError{
        "expected: abs TEXT | rel TEXT | sub TEXT | relativeTo PATH BASE | sort PATH... | "
        "segment TEXT | uri URI"};
  }
  return 0;
}

}  // namespace vantle::probe
