// vantle-probe: a small command-line driver over the libraries, used by the
// end-to-end tests and for checking behaviour from outside. Each group of
// subcommands lives in a file of its own (probe_GROUP.cc); each prints its
// result on standard output and returns 0, or throws, and main prints the
// error's text form on standard output and exits 1. Output that cannot be
// written and input that cannot be read are errors too (exit code 1).
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fsproc/stream.h"

namespace vantle::probe {

using Args = std::vector<std::string>;

/// A failure of the probe's own command line (exit code 2).
struct UsageError {
  std::string message;
};

/// Writes text to standard output, encoded for output (each lone surrogate
/// as "?"). Output is buffered and flushed when the probe ends; a write
/// failure throws `IOException`.
void out(std::string_view text);
/// Writes text and a line feed to standard output.
void line(std::string_view text);
/// Writes bytes to standard output as they are (a child's output).
void outBytes(std::string_view bytes);
/// Standard output as a byte stream, behind the same buffer as `out`; what
/// is written to it must be encoded already.
strevo::OutputStream& stdoutStream();
/// All of standard input's bytes; a read failure throws `IOException`.
std::string readStdin();
/// Prints the error and each of its causes ("Caused by: ..."), one per line;
/// returns 1, the exit code.
int printFailure(const std::exception& e);

// The groups. Each gets the words after its group name.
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
