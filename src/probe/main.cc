// vantle-probe's entry point: the table of groups, standard output and input,
// and the one place where failures become exit codes.
#include <cstdio>
#include <exception>
#include <string>

#include "base/error.h"
#include "base/error_chain.h"
#include "base/log.h"
#include "base/text.h"
#include "fsproc/buffered_output.h"
#include "fsproc/fd.h"
#include "probe/probe.h"

namespace vantle::probe {

namespace {

// One row of the command table: the word that selects the group, its handler and the text shown
// for it by usage().
struct Group {
  const char* name;
  int (*run)(const Args&);
  const char* usage;
};

// Both the dispatch in main and the usage listing walk this table, so a new group needs a row here
// besides its declaration in probe.h.
constexpr Group kGroups[] = {
    {"text", runText, "text decode | text utf16len TEXT"},
    {"json", runJson,
     "json double HEXBITS | json float HEXBITS | "
     "json render [--indent N] [--escape-unicode] [--sort-keys]"},
    {"typed", runTyped, "typed TYPE [--write] (JSON on standard input; see typed --help)"},
    {"msgpack", runMsgpack, "msgpack (JSON on standard input)"},
    {"path", runPath,
     "path abs|rel|sub|segment TEXT | path relativeTo PATH BASE | path sort PATH... | "
     "path uri URI"},
    {"fs", runFs, "fs walk DIR | fs read FILE | fs lines FILE"},
    {"run", runRun,
     "run [--timeout MS] [--grace MS] [--merge] [--no-propagate] [--env K=V]... [--cwd DIR] -- "
     "CMD ARG..."},
    {"header", runHeader, "header DIR KEY (the raw values, one per line)"},
    {"interpolate", runInterpolate, "interpolate TEXT"},
    {"layout", runLayout, "layout regular|bsp"},
    {"shell-split", runShellSplit, "shell-split TEXT"},
    {"cli", runCli, "cli WORD..."},
    {"ansi", runAnsi, "ansi parse TEXT | ansi render TEXT"},
    {"daemon-run", runDaemonRun,
     "daemon-run [--file-locks] [--java-home DIR] --dir DAEMON_DIR --classpath CP --log FILE -- "
     "WORD..."},
    {"rpc", runRpc, "rpc SCRIPT [ARG...] (a scripted daemon conversation; see rpc --help)"},
};

// Goes to standard error, which keeps standard output for results; the returned 2 is the exit
// code.
int usage() {
  std::fputs("usage: vantle-probe GROUP ARGS...\n", stderr);
  for (const Group& g : kGroups) std::fprintf(stderr, "  %s\n", g.usage);
  return 2;
}

// Every writer below shares this one stream, so text, raw bytes and rendered output keep the order
// in which they were written. The descriptor stream is declared first because the buffer is built
// on it and, as a later static, is destroyed before it.
strevo::BufferedOutputStream& buffered() {
  static strevo::FdOutputStream fd{fylo::Fd::borrow(1)};
  static strevo::BufferedOutputStream stream(fd, 1 << 16);
  return stream;
}

// Runs one group: its result, 2 for a usage error, 1 for any other failure
// (printed on standard output).
int runGroup(const Group& g, const Args& args) {
  // UsageError does not derive from std::exception, so it needs a handler of its own.
  try {
    return g.run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vantle-probe %s: %s\n", g.name, e.message.c_str());
    return 2;
  } catch (const std::exception& e) {
    // This write can itself throw; the exception then leaves runGroup and is caught in main.
    line(base::errorText(e));
    return 1;
  }
}

}  // namespace

strevo::OutputStream& stdoutStream() { return buffered(); }

void out(std::string_view text) {
  // Only text with a lone surrogate needs the conversion; other text goes into the buffer
  // unchanged.
  if (base::hasLoneSurrogate(text)) {
    buffered().write(base::toOutputUtf8(text));
  } else {
    buffered().write(text);
  }
}

void line(std::string_view text) {
  out(text);
  out("\n");
}

void outBytes(std::string_view bytes) { buffered().write(bytes); }

std::string readStdin() {
  // Reads in chunks of up to 65536 bytes until a read returns 0, the end of input.
  std::string data;
  char buf[65536];
  while (const std::size_t n = fylo::readSome(0, buf, sizeof buf)) data.append(buf, n);
  return data;
}

// Returns normally, so a group can end with `return printFailure(e)` and runGroup does not print
// the error a second time.
int printFailure(const std::exception& e) {
  out(base::errorChainText(e));
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string group = argv[1];
  // Holds the words after the group name; it is empty when the group name is the last word.
  const Args args(argv + 2, argv + argc);
  for (const Group& g : kGroups) {
    if (group != g.name) continue;
    try {
      const int code = runGroup(g, args);
      // Flushed inside the try and before the code is returned, so that a failed write turns even
      // a successful group into exit code 1. Results of 1 and 2 pass through here as well.
      buffered().flush();
      return code;
    } catch (const std::exception& e) {
      // Standard output cannot be written: say so where it can be seen.
      base::standardErrorSink()("vantle-probe: " + base::errorText(e));
      return 1;
    }
  }
  // Reached when no row has the given name.
  return usage();
}

}  // namespace vantle::probe

// The function above is an ordinary one inside the namespace; the program starts here.
int main(int argc, char** argv) { return vantle::probe::main(argc, argv); }
