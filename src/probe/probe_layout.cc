// vantle-probe layout: the output directories of the working directory's
// workspace in one of the two modes, and the variables the layout adds.
#include "base/env.h"
#include "base/error.h"
#include "fsproc/package.h"
#include "launcher/config/output_layout.h"
#include "probe/probe.h"

namespace vantle::probe {

int runLayout(const Args& args) {
  if (args.size() != 1 || (args[0] != "regular" && args[0] != "bsp")) {
    throw UsageError{"expected: regular | bsp"};
  }
  using Layout = internal::OutputDirectoryLayout;
  const auto mode =
      args[0] == "bsp" ? constants::OutFolderMode::Bsp : constants::OutFolderMode::Regular;
  const constants::VarMap env = base::envMap();
  try {
    const Layout::Resolved r = Layout::resolve(mode, fylo::pwd(), env);
    line("outDir=" + r.outDir);
    line("regularOutDir=" + r.regularOutDir);
    for (const auto& [name, value] : r.effectiveEnv) {
      if (env.count(name) == 0) line(name + "=" + value);
    }
  } catch (const base::Error& e) {
    return printFailure(e);
  }
  return 0;
}

}  // namespace vantle::probe
