#include "launcher/config/vantle_cli_config.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "daemonapi/build_ctx.h"
#include "fsproc/package.h"
#include "launcher/config/build_info.h"
#include "testsupport/test_support.h"

namespace vantle::internal {
namespace {

using Cfg = VantleCliConfig;
using Words = std::vector<std::string>;

api::daemon::Result<Cfg> parse(const Words& words) { return Cfg::Companion::parse(words); }

// A bare record has `/` as its home, while a parse without `--home` yields the user's directory.
// The one assignment closes that gap; the other member defaults already match those of the parser.
Cfg defaults() {
  Cfg c;
  c.home = fylo::home();
  return c;
}

TEST(VantleCliConfig, NoWordsGiveDefaults) {
  // Takes over file descriptor 1 during the parse, to show that parsing writes nothing to standard
  // output.
  testing::CaptureFd out(1);
  const auto r = parse({});
  // Released before the other checks, so that their own messages reach the real output again.
  EXPECT_EQ(out.release(), "");
  ASSERT_TRUE(r.isSuccess()) << r.failure().error;
  const Cfg& c = r.get();
  EXPECT_EQ(c, defaults());
  EXPECT_TRUE(c.watchViaFsNotify);
  EXPECT_TRUE(c.bspWatch);
  EXPECT_EQ(c.noDaemonEnabled(), 0);
  // Pins the order and form of the 35 values. The home directory is spliced in because it is the
  // one value that differs between machines.
  EXPECT_EQ(c.toString(),
            "VantleCliConfig(Flag(false),Flag(false),Flag(false),None,Flag(false),Flag(false),"
            "Map(),None,List(),Flag(false),Flag(false),Flag(false),Flag(false),true,"
            "Leftover(List()),None,None,Flag(false),Flag(false),Flag(false),true,Flag(false),"
            "Flag(false),Flag(false),Flag(false),Flag(false),Flag(false)," +
                fylo::home().toString() +
                ",Flag(false),Flag(false),Flag(false),Flag(false),None,Flag(false),Flag(false))");
}

// Each case names just the fields its words should change. The comparison covers the whole record,
// so the remaining fields are checked to have kept their defaults.
TEST(VantleCliConfig, ParsesWords) {
  // A relative `--home` is resolved against this directory, not left relative: `sub/dir` becomes
  // `ws / "sub" / "dir"`. An absolute one is normalised, `/x/../y` becoming `/y`.
  const fylo::Path& ws = api::BuildCtx::workspaceRoot();
  const struct {
    Words words;
    std::function<void(Cfg&)> change;
  } cases[] = {
      {{"--help"}, [](Cfg& c) { c.help.value = true; }},
      {{"--help-advanced"}, [](Cfg& c) { c.helpAdvanced.value = true; }},
      {{"-h", "sub/dir"}, [&](Cfg& c) { c.home = ws / "sub" / "dir"; }},
      {{"--home", "/x/../y"}, [](Cfg& c) { c.home = fylo::Path("/y"); }},
      {{"compile", "--no-daemon"},
       [](Cfg& c) {
         // `compile` ends the options, so the `--no-daemon` behind it is a task word and the flag
         // stays false.
         c.leftoverArgs.value = {"compile", "--no-daemon"};
       }},
      {{"--no-such-option", "compile"},
       [](Cfg& c) {
         // An unknown option is no error: it ends the options just as a task name does and is kept
         // as the first task word.
         c.leftoverArgs.value = {"--no-such-option", "compile"};
       }},
      {{"--no-daemon", "--interactive", "--no-server"},
       [](Cfg& c) { c.noDaemon.value = c.interactive.value = c.noServer.value = true; }},
      {{"--no-daemon", "--no-daemon", "--noDaemon"}, [](Cfg& c) { c.noDaemon.value = true; }},
      {{"--jobs", "4", "--jobs", "8"}, [](Cfg& c) { c.threadCountRaw = "8"; }},
      {{"-j4"}, [](Cfg& c) { c.threadCountRaw = "4"; }},
      {{"--bsp-watch", "false", "compile"},
       [](Cfg& c) {
         // `--bsp-watch` is a plain boolean, not a flag, so it consumes the next word as its
         // value; only `compile` is left as a task.
         c.bspWatch = false;
         c.leftoverArgs.value = {"compile"};
       }},
      {{"--notify-watch", "FALSE"}, [](Cfg& c) { c.watchViaFsNotify = false; }},
      {{"--define", "a=b", "--define", "c=d=e", "-Dx=y"},
       [](Cfg& c) {
         // A definition is split at its first `=`, so `c=d=e` gives key `c` and value `d=e`. The
         // long form, and the short form with its value attached, fill the same map.
         c.extraSystemProperties = {{"a", "b"}, {"c", "d=e"}, {"x", "y"}};
       }},
      {{"--import", "p1", "--import", "p2"},
       [](Cfg& c) {
         // A repeated list option appends in command-line order, unlike `--jobs`, where the later
         // value replaces the earlier one.
         c.imports = {"p1", "p2"};
       }},
      {{"--ticker=false", "--color", "true", "--enable-ticker", "true"},
       [](Cfg& c) {
         // Covers both ways to give a value, joined with `=` and as the next word.
         c.ticker = false;
         c.color = true;
         c.enableTicker = true;
       }},
      {{"-L", "-1", "--meta-level=2"}, [](Cfg& c) { c.metaLevel = 2; }},
      {{"--no-daemon=true", "--bsp"},
       [](Cfg& c) {
         // A flag takes no value, so `--no-daemon=true` is not recognised as an option. It ends
         // the options, and the valid `--bsp` behind it becomes a task word too.
         c.leftoverArgs.value = {"--no-daemon=true", "--bsp"};
       }},
      {{"--disableCallgraph", "--bsp"},
       [](Cfg& c) {
         // This field declares its name explicitly, which turns off the camel-case spelling. The
         // next case shows `--disablePrompt` accepted, as that field declares none.
         c.leftoverArgs.value = {"--disableCallgraph", "--bsp"};
       }},
      {{"--disable-callgraph", "--disablePrompt", "--disable-ticker"},
       [](Cfg& c) {
         c.disableCallgraph.value = c.disablePrompt.value = c.disableTicker.value = true;
       }},
      {{"--bsp", "--bsp-install", "--use-file-locks", "--useFileLocks"},
       [](Cfg& c) { c.bsp.value = c.bspInstall.value = c.useFileLocks.value = true; }},
      {{"-vbdkiws"},
       [](Cfg& c) {
         // Seven flags given as one cluster of short names behind a single dash.
         c.showVersion.value = c.ringBell.value = c.debugLog.value = c.keepGoing.value = true;
         c.interactive.value = c.watch.value = c.silent.value = true;
       }},
      {{"--version", "--bell", "--debug", "--keep-going", "--watch", "--silent"},
       [](Cfg& c) {
         c.showVersion.value = c.ringBell.value = c.debugLog.value = c.keepGoing.value = true;
         c.watch.value = c.silent.value = true;
       }},
      {{"--allow-positional", "--no-build-lock", "--no-wait-for-build-lock", "--offline",
        "--no-filesystem-checker", "--tab-complete", "--replay-logs"},
       [](Cfg& c) {
         c.allowPositional.value = c.noBuildLock.value = c.noWaitForBuildLock.value = true;
         c.offline.value = c.noFilesystemChecker.value = c.tabComplete.value = true;
         c.replayLogs.value = true;
       }},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.words);
    const auto r = parse(c.words);
    // Must be a fatal check, because the record is read below and a failed result holds none.
    ASSERT_TRUE(r.isSuccess()) << what << ": " << r.failure().error;
    Cfg expected = defaults();
    c.change(expected);
    EXPECT_EQ(r.get(), expected) << what << "\n" << r.get().toString();
  }
}

// The launcher never reads the home directory, so the parse leaves its
// default (an account lookup) to the first read; copies share that read.
TEST(VantleCliConfig, HomeDefaultIsFoundOnFirstRead) {
  // The words leave out `--home`, so the record carries the deferred default.
  const auto r = parse({"compile"});
  ASSERT_TRUE(r.isSuccess()) << r.failure().error;
  // Copied before the first read, because the test is about what a copy and its source share
  // afterwards.
  const Cfg copy = r.get();
  // Has to come before the dereference below, which runs the lookup and makes `computed()` true
  // for good.
  EXPECT_FALSE(copy.home.computed());
  EXPECT_EQ(*copy.home, fylo::home());
  // Reading through the copy has settled the original as well, so the lookup is not repeated per
  // copy.
  EXPECT_TRUE(r.get().home.computed());
  // A path given on the command line is there at once and leaves nothing to defer.
  EXPECT_TRUE(parse({"--home", "/y"}).get().home.computed());
}

// The launcher's shortcut past the parser: wherever takesNoOption says so,
// the full parse gives the defaults with every word a task word.
TEST(VantleCliConfig, TakesNoOptionAgreesWithTheParse) {
  // Words made up of dashes alone (`-`, `--`, `---`) name no option, while a single character
  // after the dashes, even `=`, makes a possible one. An empty word, a leading blank or a dash
  // further inside the word does not count.
  const struct {
    Words words;
    bool noOption;
  } cases[] = {
      {{}, true},
      {{"compile"}, true},
      {{"exit=0", "compile", "test"}, true},
      {{"compile", "--no-daemon", "-w", "--bsp"}, true},
      {{"compile", "+", "test", "--use-file-locks"}, true},
      {{""}, true},
      {{"", "--bsp"}, true},
      {{"-"}, true},
      {{"-", "--no-daemon"}, true},
      {{"--"}, true},
      {{"--", "--bsp"}, true},
      {{"---", "-i"}, true},
      {{"@args", "--bsp"}, true},
      {{"\u2014bsp"}, true},  // an em dash is no dash
      {{" --bsp"}, true},
      {{"x=--bsp", "--bsp-install"}, true},
      {{"--bsp"}, false},
      {{"--bsp", "compile"}, false},
      {{"-w", "compile"}, false},
      {{"-vbdi"}, false},
      {{"-j", "--bsp"}, false},
      {{"--jobs"}, false},
      {{"--ticker=yes"}, false},
      {{"--no-such-option", "--bsp"}, false},
      {{"---x"}, false},
      {{"-="}, false},
      {{"--="}, false},
      {{"-\xc3\xa9"}, false},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(Cfg::Companion::takesNoOption(c.words), c.noOption) << what;
    // A false answer makes no promise about the parse: `--no-such-option --bsp` also ends up as
    // task words, while `--jobs` fails outright. Only the true cases have a result to compare.
    if (!c.noOption) continue;
    const auto r = parse(c.words);
    ASSERT_TRUE(r.isSuccess()) << what << ": " << r.failure().error;
    Cfg expected = defaults();
    // The whole input must come back as task words, including `--` itself, which is not dropped as
    // a separator.
    expected.leftoverArgs.value = c.words;
    EXPECT_EQ(r.get(), expected) << what << "\n" << r.get().toString();
  }
}

// Repeating one flag must not raise the count, while the short `-i` counts like its long form.
TEST(VantleCliConfig, NoDaemonEnabledCountsEachFlagOnce) {
  const struct {
    Words words;
    std::int32_t count;
  } cases[] = {
      {{}, 0},
      {{"--no-daemon", "--no-daemon"}, 1},
      {{"-i", "--no-server"}, 2},
      {{"--no-daemon", "--interactive", "--no-server"}, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.words).get().noDaemonEnabled(), c.count) << ::testing::PrintToString(c.words);
  }
}

// Stops before the version number, which comes from the build information.
constexpr const char* kSignature = R"(Expected Signature: Vantle Build Tool, version )";

// Covers a missing value and values that the boolean, integer and key=value readers reject. The
// first line names the option with its short name, long name and value kind.
TEST(VantleCliConfig, FailuresAreRenderedTexts) {
  const struct {
    Words words;
    const char* firstLine;
  } cases[] = {
      {{"--jobs"}, "Incomplete argument -j --jobs <str> is missing a corresponding value"},
      {{"--bsp-watch", "compile"},
       "Invalid argument --bsp-watch <bool> failed to parse \"compile\" due to "
       "java.lang.IllegalArgumentException: For input string: \"compile\""},
      {{"--ticker", "yes"},
       "Invalid argument --ticker <bool> failed to parse \"yes\" due to "
       "java.lang.IllegalArgumentException: For input string: \"yes\""},
      {{"--meta-level", "x"},
       "Invalid argument -L --meta-level <int> failed to parse \"x\" due to "
       "java.lang.NumberFormatException: For input string: \"x\""},
      {{"--define", "a"},
       "Invalid argument -D --define <k=v> failed to parse \"a\" due to parameter must be in k=v "
       "format"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.words);
    // Fatal, since `failure()` is read next and exists only for a failed result.
    ASSERT_FALSE(r.isSuccess()) << c.firstLine;
    EXPECT_FALSE(r.toOption().has_value()) << c.firstLine;
    // Compares with a failure that has nothing but its text set, which proves that the other
    // members kept their defaults.
    EXPECT_EQ(r.failure(), api::daemon::Failure{.error = r.failure().error}) << c.firstLine;
    const std::string& text = r.failure().error;
    // If the text had no line break, `find` would give `npos` and `substr` the whole text, so a
    // message without help still compares cleanly.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine);
    // The leading line break requires the signature to start a line of its own instead of running
    // on from the error.
    EXPECT_NE(text.find(std::string("\n") + kSignature), std::string::npos) << text;
  }
}

// Pins the complete help, and with it the sorting by name, the reflow to 100 columns and the
// absence of hidden options: `--bsp`, `--home` and `--offline` parse but are not listed. A change
// to a visible option's help text must be repeated here.
TEST(VantleCliConfig, FailureTextShowsOnlyVisibleOptions) {
  const auto r = parse({"--jobs"});
  ASSERT_FALSE(r.isSuccess());
  EXPECT_EQ(r.failure().error,
            std::string(R"(Incomplete argument -j --jobs <str> is missing a corresponding value
Expected Signature: Vantle Build Tool, version )") +
                util::BuildInfo::vantleVersion + R"(
Usage: vantle [options] task [task-options] [+ task ...]
  -D --define <k=v>      Define (or overwrite) a system property.
  -L --meta-level <int>  Select a meta-level to run the given tasks. Level 0 is the main project in
                         `build.vantle`, level 1 the first meta-build in
                         `vantle-build/build.vantle`, etc. If negative, -1 means the deepest
                         meta-build (bootstrap build), -2 the second deepest meta-build, etc.
  --color <bool>         Toggle colored output; by default enabled only if the console is
                         interactive or FORCE_COLOR environment variable is set, and NO_COLOR is not
                         set
  --help                 Print this help message and exit.
  --help-advanced        Print a internal or advanced command flags not intended for common usage
  --import <str>         Additional ivy dependencies to load into vantle, e.g. plugins.
  -j --jobs <str>        The number of parallel threads. It can be an integer e.g. `5` meaning 5
                         threads, an expression e.g. `0.5C` meaning half as many threads as
                         available cores, or `C-2` meaning 2 threads less than the number of cores.
                         `1` disables parallelism and `0` (the default) uses 1 thread per core.
  -k --keep-going        Continue build, even after build failures.
  --no-daemon            Run without a long-lived background daemon.
  --replay-logs          Replay logs for cached tasks.
  --ticker <bool>        Enable or disable the ticker log, which provides information on running
                         tasks and where each log line came from
  -v --version           Show vantle version information and exit.
  -w --watch             Watch and re-run the given tasks when their inputs change.
  task <str>...          The name or a query of the tasks(s) you want to build.

)");
}

// Checks the declarations themselves, which parsing alone would not reveal: whether an option is
// hidden, or whether its false comes from a declared default or from the flag reader.
TEST(VantleCliConfig, DeclaresEveryFieldAsDocumented) {
  const auto& sigs = Cfg::Companion::parser().main().argSigs0();
  // Fatal, because the loop below runs over the declared fields and would index past the table if
  // there were more of them than rows.
  ASSERT_EQ(sigs.size(), 35u);
  const struct {
    const char* field;
    const char* name;  // declared name, or nullptr
    char16_t shortName;
    bool hidden;
    bool hasDefault;
  } expected[] = {
      {"noDaemon", nullptr, 0, false, true},
      {"showVersion", "version", 'v', false, true},
      {"ringBell", "bell", 'b', true, true},
      {"ticker", nullptr, 0, false, true},
      {"debugLog", "debug", 'd', true, true},
      {"keepGoing", nullptr, 'k', false, true},
      {"extraSystemProperties", "define", 'D', false, true},
      {"threadCountRaw", "jobs", 'j', false, true},
      {"imports", "import", 0, false, true},
      {"interactive", nullptr, 'i', true, true},
      {"help", nullptr, 0, false, false},
      {"helpAdvanced", nullptr, 0, false, false},
      {"watch", nullptr, 'w', false, true},
      {"watchViaFsNotify", "notify-watch", 0, true, true},
      {"leftoverArgs", "task", 0, false, true},
      {"color", nullptr, 0, false, true},
      {"metaLevel", nullptr, 'L', false, true},
      {"allowPositional", nullptr, 0, true, true},
      {"bsp", nullptr, 0, true, false},
      {"bspInstall", nullptr, 0, true, false},
      {"bspWatch", nullptr, 0, true, true},
      {"noBuildLock", nullptr, 0, true, true},
      {"noWaitForBuildLock", nullptr, 0, true, true},
      {"offline", nullptr, 0, true, true},
      {"noFilesystemChecker", nullptr, 0, true, true},
      {"useFileLocks", nullptr, 0, true, true},
      {"tabComplete", nullptr, 0, true, true},
      {"home", nullptr, 'h', true, true},
      {"noServer", nullptr, 0, true, true},
      {"silent", nullptr, 's', true, true},
      {"disableCallgraph", "disable-callgraph", 0, true, true},
      {"disablePrompt", nullptr, 0, true, true},
      {"enableTicker", nullptr, 0, true, true},
      {"disableTicker", nullptr, 0, true, false},
      {"replayLogs", nullptr, 0, false, true},
  };
  for (std::size_t i = 0; i < sigs.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(sigs[i].defaultLongName, std::optional<std::string>(e.field)) << i;
    // A null name in the table means that none was declared and the option name is derived from
    // the field name.
    EXPECT_EQ(sigs[i].argName, e.name ? std::optional<std::string>(e.name) : std::nullopt)
        << e.field;
    // Zero in the table stands for no short name, and is turned into an empty optional for the
    // comparison.
    EXPECT_EQ(sigs[i].shortName, e.shortName ? std::optional<char16_t>(e.shortName) : std::nullopt)
        << e.field;
    EXPECT_EQ(sigs[i].hidden, e.hidden) << e.field;
    // Only the presence of a default function is checked here; the values are covered by the parse
    // without words.
    EXPECT_EQ(sigs[i].defaultFn != nullptr, e.hasDefault) << e.field;
    // No field may be positional: the first-word shortcut relies on plain words going nowhere but
    // to the task words.
    EXPECT_FALSE(sigs[i].positional) << e.field;
  }
  // Index 23 is `offline`, counting from 0 in declaration order. Its text must keep the raw line
  // breaks and indents, since reflowing belongs to the help and not to the declaration.
  EXPECT_EQ(sigs[23].doc,
            "\n        Try to work offline.\n        This tells modules that support it to work "
            "offline and avoid any access to the internet.\n        This is on a best effort "
            "basis.\n        There are currently no guarantees that modules don't attempt to "
            "fetch remote sources.\n      ");
  EXPECT_EQ(Cfg::Companion::instance().usageDoc,
            "\nUsage: vantle [options] task [task-options] [+ task ...]\n");
}

TEST(HomeOrFallback, NoFailureReachesTheParse) {
  // The return type has to be spelled out: a lambda that only throws is deduced to return void and
  // would not convert to a function returning a path.
  const auto fail = []() -> fylo::Path { throw base::IllegalArgumentException("no home"); };
  // Makes a source that yields a fixed path. Capturing the bare pointer is fine because the
  // callers pass string literals, which live as long as the program.
  const auto at = [](const char* p) { return [p] { return fylo::Path(p); }; };
  // Both sources would succeed here, so the result shows that home takes precedence.
  EXPECT_EQ(detail::homeOrFallback(at("/h"), at("/w")), fylo::Path("/h"));
  EXPECT_EQ(detail::homeOrFallback(fail, at("/w")), fylo::Path("/w"));
  EXPECT_EQ(detail::homeOrFallback(fail, fail), fylo::Path("/"));
  // The second source would succeed, so a swallowed `bad_alloc` would show up as `/w` instead of
  // an exception.
  EXPECT_THROW(detail::homeOrFallback([]() -> fylo::Path { throw std::bad_alloc(); }, at("/w")),
               std::bad_alloc);
}

}  // namespace
}  // namespace vantle::internal
