// vantle-probe header, interpolate: the launcher's configuration layer.
#include <unistd.h>

#include <climits>

#include "base/error.h"
#include "launcher/config/header_yaml.h"
#include "launcher/config/interpolate.h"
#include "probe/probe.h"

namespace vantle::probe {

namespace {

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  const std::string cwd = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
  return path.empty() || path == "." ? cwd : cwd + "/" + path;
}

// Prints an error with its chain of causes, one per line.
int printFailure(const std::exception& e) {
  line(base::errorText(e));
  const auto* err = dynamic_cast<const base::Error*>(&e);
  std::exception_ptr cause = err != nullptr ? err->cause() : nullptr;
  while (cause) {
    line("Caused by: " + base::errorText(cause));
    try {
      std::rethrow_exception(cause);
    } catch (const base::Error& inner) {
      cause = inner.cause();
    } catch (...) {
      cause = nullptr;
    }
  }
  return 1;
}

}  // namespace

int runHeader(const Args& args) {
  if (args.size() != 2) throw UsageError{"expected: DIR KEY"};
  try {
    for (const std::string& value : internal::readHeaderStrings(absolute(args[0]), args[1])) {
      line(value);
    }
  } catch (const base::Error& e) {
    return printFailure(e);
  }
  return 0;
}

int runInterpolate(const Args& args) {
  if (args.size() != 1) throw UsageError{"expected: TEXT"};
  line(constants::interpolateEnvVars(args[0], internal::envForInterpolation(absolute("."))));
  return 0;
}

}  // namespace vantle::probe
