/*
 * Describes the launcher's command line to clivo as a table of fields, each tying a member to its
 * option names, help text, value reader and default. The parser is built from that table on first
 * use and kept for the life of the process; `parse` runs it with fixed settings and turns clivo's
 * either-value into a daemon result. A cheap check on the first word lets a caller skip the parser
 * altogether. The rest renders a parsed record as text, through one `text` overload per kind of
 * value, and finds the default home directory without letting a failed lookup spoil the parse.
 */
#include "launcher/config/vantle_cli_config.h"

#include <iterator>
#include <new>

#include "argparse/token_grouping.h"
#include "base/error.h"
#include "base/lazy.h"
#include "daemonapi/path_tokens_reader.h"
#include "fsproc/package.h"
#include "launcher/config/build_info.h"

namespace vantle::internal {

namespace {

using Cfg = VantleCliConfig;
using Companion = VantleCliConfig::Companion;
using R = clivo::Record<Cfg, Companion>;

// The default `value`, for small values.
template <typename T>
auto constant(T value) {
  // The value is captured by copy, so the default outlives this call. The companion is a parameter
  // only because clivo passes it to default functions; none of the defaults here depends on it.
  return [value](const Companion&) { return value; };
}

// The default T(): an empty text, list, map or option.
template <typename T>
auto initial() {
  return [](const Companion&) { return T(); };
}

// Only wraps the lookup: neither `fylo::home()` nor `fylo::pwd()` runs until the value is first
// read, so a parse that leaves out `--home` does not pay for it.
base::Deferred<fylo::Path> homeDefault() {
  return base::Deferred<fylo::Path>::of([] {
    return detail::homeOrFallback([] { return fylo::home(); }, [] { return fylo::pwd(); });
  });
}

// The line breaks and indents inside these texts do not show in the help, which reflows them to
// its own width. The field's `doc` does keep them character for character, and the tests compare
// the offline text in that form.
const char* const kTickerDoc =
    "Enable or disable the ticker log, which provides information on running\n"
    "           tasks and where each log line came from";
const char* const kJobsDoc =
    "The number of parallel threads. It can be an integer e.g. `5`\n"
    "           meaning 5 threads, an expression e.g. `0.5C` meaning\n"
    "           half as many threads as available cores, or `C-2`\n"
    "           meaning 2 threads less than the number of cores. `1` disables\n"
    "           parallelism and `0` (the default) uses 1 thread per core.";
const char* const kColorDoc =
    "Toggle colored output; by default enabled only if the console is interactive\n"
    "         or FORCE_COLOR environment variable is set, and NO_COLOR is not set";
const char* const kMetaLevelDoc =
    "Select a meta-level to run the given tasks. Level 0 is the main project in "
    "`build.vantle`,\n"
    "           level 1 the first meta-build in `vantle-build/build.vantle`, etc.\n"
    "           If negative, -1 means the deepest meta-build (bootstrap build), -2 the second "
    "deepest meta-build, etc.";
const char* const kOfflineDoc =
    "\n        Try to work offline.\n"
    "        This tells modules that support it to work offline and avoid any access to the "
    "internet.\n"
    "        This is on a best effort basis.\n"
    "        There are currently no guarantees that modules don't attempt to fetch remote "
    "sources.\n      ";
const char* const kNoFsCheckerDoc =
    "\n        Globally disables the checks that prevent you from reading and writing to "
    "disallowed\n"
    "        files or folders during evaluation. Useful as an escape hatch in case you "
    "desperately\n"
    "        need to do something unusual and you are willing to take the risk\n      ";
const char* const kFileLocksDoc =
    "\n        Use traditional file-based locking instead of PID-based locking for the Vantle "
    "daemon.\n"
    "        This removes the chance of race conditions when claiming the lock after a crash, "
    "but\n"
    "        may have issues on some filesystems that do not support lock (e.g. docker mounts on "
    "mac)\n      ";
const char* const kUnsupported = "Unsupported, but kept for compatibility";

// Entries stand in the declaration order of the struct, and the tests check them by index, so a
// new field needs the same place in the struct, here, in `toString` and in the test table. Five
// flags (`help`, `helpAdvanced`, `bsp`, `bspInstall`, `disableTicker`) are given no default
// function; left off the command line they still come out false.
std::vector<R::Field> fields() {
  const auto flag = clivo::FlagRead::instance();
  const auto boolean = clivo::BooleanRead::instance();
  const auto str = clivo::StringRead::instance();
  // One shared default for the flags that declare one: a value-initialised flag, which is false.
  const R::Default<clivo::Flag> no = initial<clivo::Flag>();
  // A plain array instead of a braced vector, because the elements of an initializer list are
  // const and could only be copied into the vector, while these can be moved out at the end.
  R::Field all[] = {
      R::field("noDaemon", &Cfg::noDaemon,
               clivo::arg{.doc = "Run without a long-lived background daemon."}, flag, no),
      R::field("showVersion", &Cfg::showVersion,
               clivo::arg{.name = "version",
                          .shortName = 'v',
                          .doc = "Show vantle version information and exit."},
               flag, no),
      R::field(
          "ringBell", &Cfg::ringBell,
          clivo::arg{
              .name = "bell",
              .shortName = 'b',
              .doc = "Ring the bell once if the run completes successfully, twice if it fails.",
              .hidden = true},
          flag, no),
      R::field("ticker", &Cfg::ticker, clivo::arg{.doc = kTickerDoc}, clivo::optionRead(boolean),
               initial<std::optional<bool>>()),
      R::field("debugLog", &Cfg::debugLog,
               clivo::arg{.name = "debug",
                          .shortName = 'd',
                          .doc = "Show debug output on STDOUT",
                          .hidden = true},
               flag, no),
      R::field("keepGoing", &Cfg::keepGoing,
               clivo::arg{.shortName = 'k', .doc = "Continue build, even after build failures."},
               flag, no),
      R::field("extraSystemProperties", &Cfg::extraSystemProperties,
               clivo::arg{.name = "define",
                          .shortName = 'D',
                          .doc = "Define (or overwrite) a system property."},
               clivo::mapRead(str, str), initial<std::map<std::string, std::string>>()),
      R::field("threadCountRaw", &Cfg::threadCountRaw,
               clivo::arg{.name = "jobs", .shortName = 'j', .doc = kJobsDoc},
               clivo::optionRead(str), initial<std::optional<std::string>>()),
      R::field("imports", &Cfg::imports,
               clivo::arg{.name = "import",
                          .doc = "Additional ivy dependencies to load into vantle, e.g. plugins."},
               clivo::seqRead(str), initial<std::vector<std::string>>()),
      R::field(
          "interactive", &Cfg::interactive,
          clivo::arg{
              .shortName = 'i',
              .doc = "Alias for now `--no-daemon`. No longer needed for interactive commands since "
                     "Vantle 1.1.0",
              .hidden = true},
          flag, no),
      R::field("help", &Cfg::help, clivo::arg{.doc = "Print this help message and exit."}, flag),
      R::field(
          "helpAdvanced", &Cfg::helpAdvanced,
          clivo::arg{
              .doc = "Print a internal or advanced command flags not intended for common usage"},
          flag),
      R::field("watch", &Cfg::watch,
               clivo::arg{.shortName = 'w',
                          .doc = "Watch and re-run the given tasks when their inputs change."},
               flag, no),
      R::field(
          "watchViaFsNotify", &Cfg::watchViaFsNotify,
          clivo::arg{
              .name = "notify-watch",
              .doc = "Use filesystem based file watching instead of polling based one (defaults to "
                     "true).",
              .hidden = true},
          boolean, constant(true)),
      R::field("leftoverArgs", &Cfg::leftoverArgs,
               clivo::arg{.name = "task",
                          .doc = "The name or a query of the tasks(s) you want to build."},
               clivo::leftoverRead(str), initial<clivo::Leftover<std::string>>()),
      R::field("color", &Cfg::color, clivo::arg{.doc = kColorDoc}, clivo::optionRead(boolean),
               initial<std::optional<bool>>()),
      R::field("metaLevel", &Cfg::metaLevel, clivo::arg{.shortName = 'L', .doc = kMetaLevelDoc},
               clivo::optionRead(clivo::IntRead::instance()),
               initial<std::optional<std::int32_t>>()),
      R::field(
          "allowPositional", &Cfg::allowPositional,
          clivo::arg{
              .doc = "Allows command args to be passed positionally without `--arg` by default",
              .hidden = true},
          flag, no),
      R::field(
          "bsp", &Cfg::bsp,
          clivo::arg{.doc =
                         "Enable BSP server mode. Typically used by a BSP client when starting the "
                         "Vantle BSP server.",
                     .hidden = true},
          flag),
      R::field("bspInstall", &Cfg::bspInstall,
               clivo::arg{.doc = "Create vantle-bsp.json with Vantle details under .bsp/",
                          .hidden = true},
               flag),
      R::field(
          "bspWatch", &Cfg::bspWatch,
          clivo::arg{
              .doc = "Automatically reload the build when its sources change when running the BSP "
                     "server (defaults to true).",
              .hidden = true},
          boolean, constant(true)),
      R::field(
          "noBuildLock", &Cfg::noBuildLock,
          clivo::arg{
              .doc = "Evaluate tasks / commands without acquiring an exclusive lock on the Vantle "
                     "output directory",
              .hidden = true},
          flag, no),
      R::field(
          "noWaitForBuildLock", &Cfg::noWaitForBuildLock,
          clivo::arg{
              .doc = "Do not wait for an exclusive lock on the Vantle output directory to evaluate "
                     "tasks / commands.",
              .hidden = true},
          flag, no),
      R::field("offline", &Cfg::offline, clivo::arg{.doc = kOfflineDoc, .hidden = true}, flag, no),
      R::field("noFilesystemChecker", &Cfg::noFilesystemChecker,
               clivo::arg{.doc = kNoFsCheckerDoc, .hidden = true}, flag, no),
      R::field("useFileLocks", &Cfg::useFileLocks, clivo::arg{.doc = kFileLocksDoc, .hidden = true},
               flag, no),
      R::field("tabComplete", &Cfg::tabComplete,
               clivo::arg{.doc = "Runs Vantle in tab-completion mode", .hidden = true}, flag, no),
      R::field("home", &Cfg::home,
               clivo::arg{.shortName = 'h', .doc = kUnsupported, .hidden = true},
               clivo::deferredRead(api::PathTokensReader::instance()),
               [](const Companion&) { return homeDefault(); }),
      R::field("noServer", &Cfg::noServer,
               clivo::arg{.doc = "Deprecated, use `--no-daemon` instead", .hidden = true}, flag,
               no),
      R::field("silent", &Cfg::silent,
               clivo::arg{.shortName = 's', .doc = kUnsupported, .hidden = true}, flag, no),
      R::field("disableCallgraph", &Cfg::disableCallgraph,
               clivo::arg{.name = "disable-callgraph", .doc = kUnsupported, .hidden = true}, flag,
               no),
      R::field("disablePrompt", &Cfg::disablePrompt,
               clivo::arg{.doc = kUnsupported, .hidden = true}, flag, no),
      R::field("enableTicker", &Cfg::enableTicker, clivo::arg{.doc = kUnsupported, .hidden = true},
               clivo::optionRead(boolean), initial<std::optional<bool>>()),
      R::field("disableTicker", &Cfg::disableTicker,
               clivo::arg{.doc = "Deprecated, use `--ticker false` instead", .hidden = true}, flag),
      R::field("replayLogs", &Cfg::replayLogs, clivo::arg{.doc = "Replay logs for cached tasks."},
               flag, no),
  };
  // Moves the entries into the vector; `all` is not used again, so its emptied elements do no
  // harm.
  return {std::make_move_iterator(std::begin(all)), std::make_move_iterator(std::end(all))};
}

std::string text(const clivo::Flag& f) { return f.toString(); }
// A char pointer would pick this overload, since its built-in conversion to bool beats the one to
// `std::string`. Pass strings as `std::string`.
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(const std::string& s) { return s; }
std::string text(std::int32_t i) { return std::to_string(i); }
std::string text(const fylo::Path& p) { return p.toString(); }
// Reading through the pointer forces the deferred lookup, so rendering a record with a defaulted
// home is what triggers the search for the directory.
std::string text(const base::Deferred<fylo::Path>& p) { return text(*p); }

// The overloads for the wrapped types must be declared above this template. Argument-dependent
// lookup does not search this namespace for bool, integers or `std::string`, so a later overload
// would not be found.
template <typename T>
std::string text(const std::optional<T>& o) {
  return o ? "Some(" + text(*o) + ")" : "None";
}

// Elements are neither quoted nor escaped: the one word `a,b` and the two words `a` and `b` both
// give `List(a,b)`. The text is for reading, not for parsing back.
std::string text(const std::vector<std::string>& list) {
  std::string out = "List(";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i > 0 ? "," : "") + list[i];
  return out + ")";
}

std::string text(const std::map<std::string, std::string>& map) {
  std::string out = "Map(";
  bool first = true;
  // A `std::map` iterates in key order, so the text does not depend on the order of the options:
  // `-Dx=y -Da=b` gives `Map(a -> b,x -> y)`.
  for (const auto& [k, v] : map) {
    out += (first ? "" : ",") + k + " -> " + v;
    first = false;
  }
  return out + ")";
}

std::string text(const clivo::Leftover<std::string>& l) {
  return "Leftover(" + text(l.value) + ")";
}

// Folds over the comma operator, which runs strictly left to right, so the values appear in
// argument order and `first` is cleared after the first one. As with the optional overload, the
// `text` functions it needs must stand above it.
template <typename... V>
std::string joined(const V&... values) {
  std::string out;
  bool first = true;
  ((out += (first ? "" : ",") + text(values), first = false), ...);
  return out;
}

}  // namespace

// Tries the sources in order and returns the first path obtained; `pwd` is not called when `home`
// succeeds. An empty `std::function` counts as a failed source too, because calling it throws
// `std::bad_function_call`.
fylo::Path detail::homeOrFallback(const std::function<fylo::Path()>& home,
                                  const std::function<fylo::Path()>& pwd) {
  // Loops over pointers so that neither function object is copied.
  for (const auto* source : {&home, &pwd}) {
    try {
      return (*source)();
    } catch (const std::bad_alloc&) {
      // This handler has to stand before the catch-all, which would otherwise swallow memory
      // exhaustion and carry on with the next source.
      throw;
    } catch (...) {
    }
  }
  // Reached when both sources threw; a constant path needs no lookup that could fail in the same
  // way.
  return fylo::Path("/");
}

// Counts fields, not occurrences: `--no-daemon --no-daemon` gives 1, while `-i --no-server` gives
// 2. A result above 1 therefore means that different spellings of the same wish were combined.
std::int32_t VantleCliConfig::noDaemonEnabled() const {
  return (interactive.value ? 1 : 0) + (noDaemon.value ? 1 : 0) + (noServer.value ? 1 : 0);
}

// The values carry no names, so a reader can tell them apart only by position; keep this list in
// declaration order. May run the home lookup, and so touch the system, when `home` has not been
// read yet.
std::string VantleCliConfig::toString() const {
  return "VantleCliConfig(" +
         joined(noDaemon, showVersion, ringBell, ticker, debugLog, keepGoing, extraSystemProperties,
                threadCountRaw, imports, interactive, help, helpAdvanced, watch, watchViaFsNotify,
                leftoverArgs, color, metaLevel, allowPositional, bsp, bspInstall, bspWatch,
                noBuildLock, noWaitForBuildLock, offline, noFilesystemChecker, useFileLocks,
                tabComplete, home, noServer, silent, disableCallgraph, disablePrompt, enableTicker,
                disableTicker, replayLogs) +
         ")";
}

// A function-local static: the language makes its first construction safe between threads, and the
// reference stays valid until the process exits. The braces fill the members by position,
// `customName` first and `usageDoc` second.
const Companion& Companion::instance() {
  static const Companion companion{
      std::string("Vantle Build Tool, version ") + util::BuildInfo::vantleVersion,
      "\nUsage: vantle [options] task [task-options] [+ task ...]\n"};
  return companion;
}

const R& Companion::parser() {
  // The static holds just the recipe; the field table is built inside `get()`, so a launch that
  // does not reach this function builds none of it.
  static const base::Lazy<R> record([] { return R(fields(), clivo::MainDecl{}, instance()); });
  return record.get();
}

// Options are read up to the first word that is not a known option; that word and the rest become
// task words, even if they look like options. `--bsp compile --offline` sets `bsp` and leaves
// `compile` and `--offline` as tasks.
api::daemon::Result<VantleCliConfig> Companion::parse(const std::vector<std::string>& args) {
  clivo::ParseSettings settings;
  // This is clivo's own setting and is fixed here. The `--allow-positional` option merely sets the
  // record's field of that name and does not change how this line is parsed.
  settings.allowPositional = false;
  // Lets an option occur more than once: for a single value the last one wins (`--jobs 4 --jobs 8`
  // gives 8), while lists and maps collect their values.
  settings.allowRepeats = true;
  settings.helpWidth = 100;
  settings.printHelpOnError = true;
  settings.docsOnSeparateLine = false;
  // Replaces the heading of the help, so a failure text carries the tool's version line followed
  // by the usage line.
  settings.customName = instance().customName;
  settings.customDescription = instance().usageDoc;
  // Orders the options in the help by name instead of by declaration, so `-j --jobs` stands
  // between `--import` and `-k --keep-going`.
  settings.sorted = true;
  // Derives option names from field names, `noDaemon` giving `--no-daemon`. The tests show the raw
  // `--noDaemon` accepted as well, but not for a field with a declared name: `--disableCallgraph`
  // is unknown.
  settings.nameMapper = clivo::Util::kebabCaseNameMapper;
  clivo::Either<std::string, VantleCliConfig> r = parser().constructEither(args, settings);
  // A left value is the finished error text, help included, and goes on unchanged; nothing is
  // printed here.
  if (r.isLeft()) return api::daemon::Result<VantleCliConfig>::fromEither(r.leftValue());
  // Treats `r` as expiring so that the parsed record can be moved out instead of copied.
  return api::daemon::Result<VantleCliConfig>::fromEither(std::move(r).rightValue());
}

bool Companion::takesNoOption(const std::vector<std::string>& args) noexcept {
  // The emptiness test must come first, as `front()` on an empty vector is undefined. One word is
  // enough to look at, because the parser stops looking for options at the first word that cannot
  // be one.
  return args.empty() || !clivo::TokenGrouping::isOptionWord(args.front());
}

}  // namespace vantle::internal
