// vantle-probe interpolate: a text with the environment's variables (and the
// workspace's own) put in.
#include "fsproc/package.h"
#include "launcher/config/header_yaml.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/interpolation_env.h"
#include "probe/probe.h"

namespace vantle::probe {

int runInterpolate(const Args& args) {
  if (args.size() != 1) throw UsageError{"expected: TEXT"};
  line(constants::interpolateEnvVars(args[0], internal::envForInterpolation(fylo::pwd())));
  return 0;
}

}  // namespace vantle::probe
