// vantle-probe header: the raw values of one key of a workspace's build
// header, one per line, or the error with its causes.
#include "base/error.h"
#include "fsproc/package.h"
#include "fsproc/path.h"
#include "launcher/config/header_values.h"
#include "probe/probe.h"

namespace vantle::probe {

int runHeader(const Args& args) {
  if (args.size() != 2) throw UsageError{"expected: DIR KEY"};
  try {
    for (const std::string& value :
         internal::readHeaderStrings(fylo::Path(args[0], fylo::pwd()), args[1])) {
      line(value);
    }
  } catch (const base::Error& e) {
    return printFailure(e);
  }
  return 0;
}

}  // namespace vantle::probe
