// vantle-probe: a small command-line driver over the libraries, used by the
// end-to-end tests and for checking behaviour from outside. Each group of
// subcommands lives in one file per layer; each prints its result on
// standard output and returns 0, or throws, and main prints the error's text
// form on standard output and exits 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantle::probe {

using Args = std::vector<std::string>;

/// A failure of the probe's own command line (exit code 2).
struct UsageError {
  std::string message;
};

/// Writes text to standard output, as is.
void out(std::string_view text);
/// Writes text and a line feed to standard output.
void line(std::string_view text);
/// All of standard input's bytes.
std::string readStdin();

// The groups, one per layer. Each gets the words after its group name.
int runText(const Args& args);
int runTyped(const Args& args);
int runJson(const Args& args);
int runMsgpack(const Args& args);
int runPath(const Args& args);
int runFs(const Args& args);
int runRun(const Args& args);
int runHeader(const Args& args);
int runInterpolate(const Args& args);
int runLayout(const Args& args);
int runShellSplit(const Args& args);
int runCli(const Args& args);
int runAnsi(const Args& args);
int runDaemonRun(const Args& args);
int runRpc(const Args& args);

}  // namespace vantle::probe
