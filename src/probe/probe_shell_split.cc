// vantle-probe shell-split: a text split into words the way option strings
// are.
#include "launcher/config/shell_args.h"
#include "probe/probe.h"

namespace vantle::probe {

// One word per line, or the error's text form.
int runShellSplit(const Args& args) {
  if (args.size() != 1) throw UsageError{"expected: TEXT"};
  for (const std::string& word : api::internal::ParseArgs::parseShellArgs(args[0])) line(word);
  return 0;
}

}  // namespace vantle::probe
