// vantle-probe cli, header, interpolate, layout, shell-split: the launcher's
// configuration layer.
#include "base/env.h"
#include "base/error.h"
#include "fsproc/package.h"
#include "fsproc/path.h"
#include "launcher/config/header_yaml.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/output_layout.h"
#include "launcher/config/shell_args.h"
#include "launcher/config/vantle_cli_config.h"
#include "probe/probe.h"

namespace vantle::probe {

namespace {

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
    for (const std::string& value :
         internal::readHeaderStrings(fylo::Path(args[0], fylo::pwd()), args[1])) {
      line(value);
    }
  } catch (const base::Error& e) {
    return printFailure(e);
  }
  return 0;
}

int runInterpolate(const Args& args) {
  if (args.size() != 1) throw UsageError{"expected: TEXT"};
  line(constants::interpolateEnvVars(args[0], internal::envForInterpolation(fylo::pwd())));
  return 0;
}

}  // namespace vantle::probe

namespace vantle::probe {

// Prints "outDir=", "regularOutDir=" and each variable that the layout adds
// to the process environment, as NAME=VALUE, for the working directory.
int runLayout(const Args& args) {
  if (args.size() != 1 || (args[0] != "regular" && args[0] != "bsp")) {
    throw UsageError{"expected: regular | bsp"};
  }
  using Layout = internal::OutputDirectoryLayout;
  const auto mode =
      args[0] == "bsp" ? constants::OutFolderMode::BSP : constants::OutFolderMode::REGULAR;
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

namespace vantle::probe {

// One word per line, or the error's text form.
int runShellSplit(const Args& args) {
  if (args.size() != 1) throw UsageError{"expected: TEXT"};
  for (const std::string& word : api::internal::ParseArgs::parseShellArgs(args[0])) line(word);
  return 0;
}

}  // namespace vantle::probe

namespace vantle::probe {

// The parsed record's text form and its noDaemonEnabled count, or the
// rendered failure text (exit code 1).
int runCli(const Args& args) {
  const auto parsed = internal::VantleCliConfig::Companion::parse(args);
  if (!parsed.isSuccess()) {
    const std::string& text = parsed.failure().error;
    out(text);
    if (text.empty() || text.back() != '\n') out("\n");
    return 1;
  }
  line(parsed.get().toString());
  line("noDaemonEnabled=" + std::to_string(parsed.get().noDaemonEnabled()));
  return 0;
}

}  // namespace vantle::probe
