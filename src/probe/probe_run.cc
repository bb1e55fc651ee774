// vantle-probe run: runs one command through fylo::proc::call with piped
// output and prints "exit N", then the captured standard output and standard
// error, each after a label line ("--- stdout", "--- stderr") and ended by a
// line feed when its bytes do not end with one.
#include <charconv>

#include "base/exit_hooks.h"
#include "fsproc/child_process.h"
#include "fsproc/package.h"
#include "fsproc/proc.h"
#include "probe/probe.h"

namespace vantle::probe {

namespace {

constexpr const char* kRunUsage =
    "expected: [--timeout MS] [--grace MS] [--merge] [--no-propagate] [--env K=V]... "
    "[--cwd DIR] -- CMD ARG...";

// The whole text must be a decimal number. "10x" stops parsing at the x, so the end check refuses
// it, while an empty text or one beyond 64 bits comes back with an error code.
std::int64_t number(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError{"not a number: " + text};
  }
  return value;
}

void block(const char* label, const std::string& bytes) {
  line(label);
  outBytes(bytes);
  // The empty test must come first, as back() on an empty string is undefined. An empty stream
  // prints its label alone.
  if (!bytes.empty() && bytes.back() != '\n') out("\n");
}

}  // namespace

int runRun(const Args& args) {
  fylo::CallOptions options;
  options.stdout = fylo::Pipe{};
  options.stderr = fylo::Pipe{};
  options.check = false;
  std::size_t i = 0;
  // Moves the loop's own index onto the value, so the loop's increment then lands on the next
  // flag. In "--timeout 50 --", i goes from 0 to 1 here and to 2 in the loop.
  const auto value = [&](const std::string& flag) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError{flag + " needs a value"};
    return args[++i];
  };
  for (; i < args.size() && args[i] != "--"; ++i) {
    const std::string& a = args[i];
    if (a == "--timeout") {
      options.timeout = number(value(a));
    } else if (a == "--grace") {
      options.shutdownGracePeriod = number(value(a));
    } else if (a == "--merge") {
      options.mergeErrIntoOut = true;
    } else if (a == "--no-propagate") {
      options.propagateEnv = false;
    } else if (a == "--env") {
      const std::string& kv = value(a);
      // Splits at the first '=', so "A=B=C" sets A to "B=C" and "A=" sets it to the empty string.
      // A key given twice keeps its last value.
      const std::size_t eq = kv.find('=');
      if (eq == std::string::npos) throw UsageError{"--env needs K=V, got " + kv};
      if (!options.env) options.env.emplace();
      (*options.env)[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (a == "--cwd") {
      options.cwd = fylo::Path(value(a), fylo::pwd());
    } else {
      throw UsageError{kRunUsage};
    }
  }
  // Catches both a missing "--", where i equals the size, and a "--" with no command after it.
  if (i + 1 >= args.size()) throw UsageError{kRunUsage};
  fylo::ignoreSigpipe();
  const fylo::CommandResult result =
      fylo::proc(
          std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()))
          .call(options);
  base::runExitHooks();
  line("exit " + std::to_string(result.exitCode()));
  block("--- stdout", result.out().bytes());
  block("--- stderr", result.err().bytes());
  // The command's own exit code is only printed, so a command that fails still gives 0 here.
  return 0;
}

}  // namespace vantle::probe
