/*
 * Checks the size query at three levels. Scripted steps in a `TerminalQuery` show the order of the
 * steps and where each failure ends up. A shell script standing in for `tput` on PATH lets
 * `getTerminalDim` and `TputCheck` run real child processes and logs what they asked. Last, the
 * test binary starts itself in a child role with its output sent to a file, which exercises the
 * real steps without a console.
 */
#include "rpc/terminal_dims.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "fsproc/proc.h"
#include "rpc/termlib/native_terminal.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

// An unknown dimension prints as "null", so one string comparison covers both values and their
// absence, as in "132xnull".
std::string show(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "null"; }
std::string show(const TerminalDims& d) { return show(d.width) + "x" + show(d.height); }

// One scripted reaction of a step: a value, or a failure to raise.
enum class Raise { Nothing, Exception, LinkError };

// The two failures stand on either side of `isOrdinaryException`: the I/O error is turned into an
// answer, while the link error must escape.
void raise(Raise r) {
  if (r == Raise::Exception) throw base::IOException("broken");
  if (r == Raise::LinkError) throw termlib::UnsatisfiedLinkError("libjlinenative.so: bad ELF");
}

// Each case compares the answer and also the exact list of steps taken, so a step that runs
// needlessly or out of order fails the test even when the size is right.
TEST(GetTerminalDims, TriesConsoleNativeSizeTputThenTheDefault) {
  struct Case {
    const char* description;
    bool console;
    std::optional<std::pair<std::int32_t, std::int32_t>> native;
    Raise nativeRaises;
    bool tputWorks;
    std::map<std::string, std::int32_t> tput;  // capability -> value; missing: the query fails
    std::string expected;
    std::vector<std::string> calls;
  };
  // Given to the case without a console as well, so its unknown answer can only come from the
  // console test.
  const std::pair<std::int32_t, std::int32_t> size{120, 40};
  const Case cases[] = {
      {"no console: nothing else is asked", false, size, Raise::Nothing, true, {}, "nullxnull", {}},
      {"the native size", true, size, Raise::Nothing, true, {}, "120x40", {"native"}},
      {"tput when there is no native size",
       true,
       std::nullopt,
       Raise::Nothing,
       true,
       {{"cols", 132}, {"lines", 43}},
       "132x43",
       {"native", "tputExists", "cols shown", "lines shown"}},
      {"a failing tput query leaves only its dimension unknown",
       true,
       std::nullopt,
       Raise::Nothing,
       true,
       {{"cols", 132}},
       "132xnull",
       {"native", "tputExists", "cols shown", "lines shown"}},
      {"the other one too",
       true,
       std::nullopt,
       Raise::Nothing,
       true,
       {{"lines", 43}},
       "nullx43",
       {"native", "tputExists", "cols shown", "lines shown"}},
      {"78 by 24 without tput",
       true,
       std::nullopt,
       Raise::Nothing,
       false,
       {},
       "78x24",
       {"native", "tputExists"}},
      {"zero and negative values pass unchanged",
       true,
       std::nullopt,
       Raise::Nothing,
       true,
       {{"cols", 0}, {"lines", -3}},
       "0x-3",
       {"native", "tputExists", "cols shown", "lines shown"}},
      {"a failed load answers unknown, without tput",
       true,
       std::nullopt,
       Raise::Exception,
       true,
       {{"cols", 132}, {"lines", 43}},
       "nullxnull",
       {"native"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    detail::TerminalQuery q;
    q.hasConsole = [&] { return c.console; };
    q.nativeSize = [&] {
      // Logged before the failure is raised, so a step that throws still appears in the list.
      calls.push_back("native");
      raise(c.nativeRaises);
      return c.native;
    };
    q.tputExists = [&] {
      calls.push_back("tputExists");
      return c.tputWorks;
    };
    q.terminalDim = [&](const std::string& capability, bool showErr) {
      // The log records `showErr` too: the size query must ask with errors shown, unlike the
      // silent probe of `TputCheck`.
      calls.push_back(capability + (showErr ? " shown" : " silent"));
      const auto it = c.tput.find(capability);
      // A capability left out of the map fails as a non-zero exit of `tput` would, which makes
      // just that dimension unknown.
      if (it == c.tput.end()) throw base::Exception("tput failed");
      return it->second;
    };
    EXPECT_EQ(show(detail::getTerminalDims(q)), c.expected) << c.description;
    EXPECT_EQ(calls, c.calls) << c.description;
  }
}

// The later steps would all succeed here, so the test fails if the link error is swallowed,
// whether the query then goes on to `tput` or answers unknown.
TEST(GetTerminalDims, ALinkFailurePassesThrough) {
  detail::TerminalQuery q;
  q.hasConsole = [] { return true; };
  q.nativeSize = [] {
    raise(Raise::LinkError);
    // Not reached, but it gives the lambda the return type that `nativeSize` needs.
    return std::optional<std::pair<std::int32_t, std::int32_t>>();
  };
  q.tputExists = [] { return true; };
  q.terminalDim = [](const std::string&, bool) { return 1; };
  EXPECT_THROW(detail::getTerminalDims(q), termlib::UnsatisfiedLinkError);
}

// A directory with a `tput` that prints, per capability, the given output
// and exits with the given code, logging every call; put on PATH alone.
class FakeTput {
 public:
  // `out` and `err` are printed with `printf '%b'`, which expands backslash escapes: "132\\n" in a
  // C++ literal reaches the script as a backslash and an n, and comes out as a line break. The
  // texts are put between single quotes, so they must not contain one.
  struct Reply {
    Reply(std::string o, int code = 0, std::string e = "")  // NOLINT: implicit from the output
        : out(std::move(o)), exitCode(code), err(std::move(e)) {}
    std::string out;
    int exitCode;
    std::string err;
  };
  explicit FakeTput(const std::map<std::string, Reply>& replies) {
    // The call is logged before the `case`, so queries that fail are recorded as well.
    std::string script = "#!/bin/sh\necho \"$1\" >> '" + log() + "'\ncase \"$1\" in\n";
    for (const auto& [capability, reply] : replies) {
      // Every reply ends its branch with its own `exit`, so the final `exit 1` is reached only for
      // a capability that has no reply.
      script += "  " + capability + ") printf '%b' '" + reply.out + "'; printf '%b' '" + reply.err +
                "' >&2; exit " + std::to_string(reply.exitCode) + ";;\n";
    }
    script += "esac\nexit 1\n";
    std::filesystem::create_directories(dir_.file("bin"));
    testing::writeFile(dir_.file("bin/tput"), script);
    ::chmod(dir_.file("bin/tput").c_str(), 0755);
  }
  std::string bin() const { return dir_.file("bin"); }
  std::string log() const { return dir_.file("calls"); }
  /// The capabilities asked so far, one per line.
  std::string calls() const {
    return std::filesystem::exists(log()) ? testing::readFile(log()) : std::string();
  }

 private:
  ScopedTempDir dir_;
};

TEST(GetTerminalDim, ReadsTheNumberTputPrints) {
  struct Case {
    const char* description;
    FakeTput::Reply reply;
    std::string expected;
  };
  // The range case uses 2147483648, one more than the largest 32-bit signed value. The last case
  // prints a valid 80 but exits with 3, which shows that the exit code is tested before the
  // number.
  const Case cases[] = {
      {"a number and a newline", {"132\\n"}, "132"},
      {"surrounding blanks and tabs", {"  80 \\t\\r\\n"}, "80"},
      {"a sign", {"+7"}, "7"},
      {"zero and negative numbers unchecked", {"-12"}, "-12"},
      {"a word", {"wide\\n"}, "java.lang.NumberFormatException: For input string: \"wide\""},
      {"nothing", {""}, "java.lang.NumberFormatException: For input string: \"\""},
      {"beyond 32 bits",
       {"2147483648"},
       "java.lang.NumberFormatException: For input string: \"2147483648\""},
      {"blanks inside", {"1 2"}, "java.lang.NumberFormatException: For input string: \"1 2\""},
      {"a non-zero exit code, whatever it printed", {"80", 3}, "java.lang.Exception: tput failed"},
  };
  for (const Case& c : cases) {
    FakeTput tput({{"cols", c.reply}});
    // PATH holds nothing but the fake's directory, so a `tput` installed on the system cannot
    // answer instead.
    ScopedEnv path("PATH", tput.bin());
    std::string got;
    try {
      got = std::to_string(getTerminalDim("cols", false));
    } catch (const base::Error& e) {
      // The text carries the class name and the message, so one comparison checks both.
      got = e.toString();
    }
    EXPECT_EQ(got, c.expected) << c.description;
    // One line in the log means that one query starts `tput` exactly once, also when its output is
    // refused.
    EXPECT_EQ(tput.calls(), "cols\n") << c.description;
  }
}

// PATH names an empty directory, so no process starts and there is no exit code to judge.
TEST(GetTerminalDim, AMissingTputIsAnIOException) {
  ScopedTempDir empty;
  ScopedEnv path("PATH", empty.path());
  EXPECT_THROW(getTerminalDim("cols", true), base::IOException);
}

TEST(GetTerminalDim, ShowsTputsErrorsOnlyWhenAsked) {
  FakeTput tput({{"cols", {"1", 0, "complaint"}}});
  ScopedEnv path("PATH", tput.bin());
  for (const bool shown : {false, true}) {
    // Captures this process's own error stream, which the child writes to only when it inherits
    // it.
    testing::CaptureFd err(2);
    EXPECT_EQ(getTerminalDim("cols", shown), 1);
    EXPECT_EQ(err.release(), shown ? "complaint" : "") << shown;
  }
}

// The log gives the order and the count of the queries: "cols" alone shows that the first failure
// ended the check.
TEST(TputCheck, AsksColsThenLinesSilentlyOnce) {
  struct Case {
    const char* description;
    std::map<std::string, FakeTput::Reply> replies;
    bool expected;
    std::string calls;
  };
  const Case cases[] = {
      {"both numbers", {{"cols", {"80"}}, {"lines", {"24"}}}, true, "cols\nlines\n"},
      {"lines fails", {{"cols", {"80"}}, {"lines", {"", 1}}}, false, "cols\nlines\n"},
      {"cols fails: lines is not asked", {{"cols", {"x"}}, {"lines", {"24"}}}, false, "cols\n"},
  };
  for (const Case& c : cases) {
    // A new fake for each case starts with an empty log, so calls do not add up between cases.
    FakeTput tput(c.replies);
    ScopedEnv path("PATH", tput.bin());
    testing::CaptureFd err(2);
    // The real `getTerminalDim` is passed in, so the check is tested together with the process it
    // starts.
    const detail::TputCheck check(getTerminalDim);
    EXPECT_EQ(check.get(), c.expected) << c.description;
    EXPECT_EQ(check.get(), c.expected) << c.description;
    EXPECT_EQ(tput.calls(), c.calls) << c.description;  // the second answer ran nothing
    EXPECT_EQ(err.release(), "") << c.description;
  }
}

// The first `get()` throws in its `cols` query, which is run 1. The second starts over and asks
// both dimensions, runs 2 and 3, so a total of 3 shows that the failure was not stored and the
// success needed both.
TEST(TputCheck, AFatalFailureIsNotRemembered) {
  int runs = 0;
  const detail::TputCheck check([&](const std::string&, bool) -> std::int32_t {
    if (++runs == 1) throw std::bad_alloc();
    return 1;
  });
  EXPECT_THROW(check.get(), std::bad_alloc);
  EXPECT_TRUE(check.get());
  EXPECT_EQ(runs, 3);
}

// The real query in a child whose standard output is a file: no console,
// so the answer is unknown and neither the library nor tput is touched.
int printTerminalDims(int, char**) {
  const std::string text = show(getTerminalDims());
  std::printf("%s\n", text.c_str());
  return 0;
}
// Registered while statics are initialised, so the role is known before `main` runs in the child.
const bool kPrintRole = testing::registerChildRole("print-terminal-dims", &printTerminalDims);

TEST(GetTerminalDims, WithoutAConsoleTouchesNothing) {
  ASSERT_TRUE(kPrintRole);
  FakeTput tput({{"cols", {"80"}}, {"lines", {"24"}}});
  ScopedTempDir tmp;
  fylo::CallOptions o;
  // The environment would let both sources work: `tput` has replies, and the cache path is one the
  // child could fill. An empty call log and a missing cache directory therefore show that neither
  // was tried.
  o.env = fylo::EnvChanges{{"VANTLE_TEST_CHILD_ROLE", "print-terminal-dims"},
                           {"PATH", tput.bin()},
                           {"XDG_CACHE_HOME", tmp.file("cache")}};
  o.stdout = fylo::Path(tmp.file("out"));
  o.check = false;
  const fylo::CommandResult r = fylo::proc(testing::selfExecutable()).call(o);
  EXPECT_EQ(r.exitCode(), 0);
  EXPECT_EQ(testing::readFile(tmp.file("out")), "nullxnull\n");
  EXPECT_EQ(tput.calls(), "");
  EXPECT_FALSE(std::filesystem::exists(tmp.file("cache")));
}

}  // namespace
}  // namespace vantle::launcher
