/*
 * Starts real child processes and checks what `call` and `spawn` make of their output, exit codes,
 * time-outs, redirects and environment. Many children are this same binary, told by an environment
 * variable which role to play; the others are mostly short shell scripts. Tests of `call` look at
 * the gathered result, while tests of `spawn` talk to the running child through its streams and
 * handle. Descriptors, environment variables and exit hooks belong to the whole process, so tests
 * change them through scoped guards or do their work in a separate process.
 */
#include "fsproc/proc.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/exit_hooks.h"
#include "fsproc/child_roles.h"
#include "fsproc/package.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using Clock = std::chrono::steady_clock;

// This binary re-run in `role`.
proc role(const std::vector<std::string>& args = {}) { return proc(testroles::command(args)); }
// The role travels as an environment change, so it reaches the child even when nothing is
// propagated or a scoped base is set.
EnvChanges roleEnv(const std::string& name) { return {{testroles::kRoleVariable, name}}; }

// Checking is off so that tests can compare non-zero exit codes instead of catching an exception.
CallOptions callIn(const std::string& name) {
  CallOptions o;
  o.env = roleEnv(name);
  o.check = false;
  return o;
}
// Keeps the spawn defaults: input and output are pipes that the test itself must write and read.
SpawnOptions spawnIn(const std::string& name) {
  SpawnOptions o;
  o.env = roleEnv(name);
  return o;
}

std::int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Linux lists one entry per thread in this directory; "." and ".." are skipped by their first
// character.
std::size_t threadCount() {
  std::size_t n = 0;
  DIR* dir = ::opendir("/proc/self/task");
  while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n;
}

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
  // Only text ended by a newline counts as a line: "a\nb" gives just "a".
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

TEST(ProcCall, GathersBothStreamsInArrivalOrder) {
  // Taken before the child starts, so that threads which already existed don't count as leftovers.
  const std::size_t threadsBefore = threadCount();
  const CommandResult r = role({"o1", "e1", "o2", "e2"}).call([] {
    CallOptions o = callIn("alternate");
    o.stderr = Pipe{};
    return o;
  }());
  EXPECT_EQ(r.exitCode(), 0);
  EXPECT_EQ(r.out().bytes(), "o1o2");
  EXPECT_EQ(r.err().bytes(), "e1e2");
  ASSERT_EQ(r.chunks().size(), 4u);
  // Index 0 marks a block of standard output and 1 a block of standard error. Only this sequence
  // shows the interleaving, since out() and err() each see one stream.
  EXPECT_EQ(r.chunks()[0].index(), 0u);
  EXPECT_EQ(r.chunks()[1].index(), 1u);
  EXPECT_EQ(r.chunks()[2].index(), 0u);
  EXPECT_EQ(r.chunks()[3].index(), 1u);
  EXPECT_EQ(r.command(), testroles::command({"o1", "e1", "o2", "e2"}));
  // Every pump and the monitor are done once the call has returned.
  for (int i = 0; i < 1000 && threadCount() > threadsBefore; ++i) {
    // A finished thread can stay listed for a moment, so the count is polled for about a second
    // before it is judged.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(ProcCall, MergeAndInheritRawLeaveNoRightChunks) {
  CallOptions merged = callIn("alternate");
  merged.stderr = Pipe{};
  // The merge wins over the `Pipe` set for standard error: everything arrives through the output
  // pipe, in the order written.
  merged.mergeErrIntoOut = true;
  const CommandResult m = role({"o1", "e1", "o2"}).call(merged);
  EXPECT_EQ(m.out().bytes(), "o1e1o2");
  EXPECT_TRUE(m.err().chunks().empty());

  CallOptions raw = callIn("alternate");
  raw.stdout = InheritRaw{};
  // The child writes straight to descriptor 1, so the capture has to work on the descriptor and be
  // in place before the child starts.
  vantle::testing::CaptureFd capture(1);
  const CommandResult r = role({"to the parent's stdout"}).call(raw);
  EXPECT_EQ(capture.release(), "to the parent's stdout");
  EXPECT_TRUE(r.chunks().empty());
  // The text names only the program, with an ellipsis for further arguments. Nothing follows the
  // exit code because the output never passed through a pipe.
  EXPECT_EQ(r.toString(), "Result of " + testroles::command()[0] + "\u2026: 0\n");
}

TEST(ProcCall, CheckRaisesForNonZeroExitCodes) {
  CallOptions o = callIn("exit");
  EXPECT_EQ(role({"3"}).call(o).exitCode(), 3);
  // The same options are used again with checking on: code 0 still returns normally, and only code
  // 3 raises.
  o.check = true;
  EXPECT_EQ(role({"0"}).call(o).exitCode(), 0);
  try {
    role({"3"}).call(o);
    ADD_FAILURE() << "no failure";
  } catch (const SubprocessException& e) {
    EXPECT_EQ(e.result().exitCode(), 3);
    EXPECT_EQ(e.messageOrEmpty(), "Result of " + testroles::command()[0] + "\u2026: 3\n");
    EXPECT_EQ(e.typeName(), "fylo.SubprocessException");
  }
}

TEST(ProcCall, PumpFailureIsReportedWithTheThreadNameAndEndsOnlyThatThread) {
  CallOptions o;
  o.check = false;
  // Throws on the first block, which ends the output pump while the error pump and the child carry
  // on.
  o.stdout = ProcessOutput::ReadBytes(
      [](const std::uint8_t*, std::int32_t) { throw vantle::base::IOException("refused"); });
  // Piped so that the child's own "err" stays out of the capture of descriptor 2, which should
  // hold the report alone.
  o.stderr = Pipe{};
  vantle::testing::CaptureFd capture(2);
  const CommandResult r = proc("sh", "-c", "echo out; echo err >&2; exit 3").call(o);
  // The thread is named after the command's words joined by spaces, plus the stream it serves.
  EXPECT_EQ(capture.release(),
            "Exception in thread \"sh -c echo out; echo err >&2; exit 3 stdout thread\" "
            "java.io.IOException: refused\n");
  EXPECT_EQ(r.exitCode(), 3);
  EXPECT_EQ(r.err().bytes(), "err\n");
  EXPECT_EQ(r.toString(), "Result of sh\u2026: 3\nerr\n");
}

TEST(ProcCall, PumpFailureGoesToTheGivenLogSink) {
  CallOptions o;
  o.check = false;
  o.stdout = ProcessOutput::ReadBytes(
      [](const std::uint8_t*, std::int32_t) { throw vantle::base::IOException("refused"); });
  std::vector<std::string> lines;
  o.log = [&lines](std::string_view line) { lines.emplace_back(line); };
  vantle::testing::CaptureFd capture(2);
  EXPECT_EQ(proc("sh", "-c", "echo out").call(o).exitCode(), 0);
  EXPECT_EQ(capture.release(), "") << "nothing on standard error";
  // The sink receives the report without the newline that is added on standard error.
  EXPECT_EQ(lines, std::vector<std::string>{"Exception in thread \"sh -c echo out stdout thread\" "
                                            "java.io.IOException: refused"});
}

TEST(ProcCall, TimeOutEndsTheChildWithTheGracePeriod) {
  struct Case {
    const char* name;
    std::string role;
    std::int64_t timeout;
    std::int64_t grace;
    // A child ended by a signal reports 128 plus the signal's number: 128 + 15 = 143 for SIGTERM,
    // 128 + 9 = 137 for SIGKILL. The code therefore tells whether the polite signal was enough.
    std::int32_t exitCode;
  } cases[] = {
      {"obeys SIGTERM", "sleep", 200, 100, 143},
      {"ignores SIGTERM: killed after the grace", "ignore-term", 200, 100, 137},
      {"grace 0 kills at once", "ignore-term", 100, 0, 137},
      {"timeout 0 ends a running child", "sleep", 0, 100, 143},
  };
  for (const Case& c : cases) {
    CallOptions o = callIn(c.role);
    // Zero is a limit that has already run out; only -1 means waiting without limit.
    o.timeout = c.timeout;
    o.shutdownGracePeriod = c.grace;
    const auto start = Clock::now();
    const CommandResult r = role({"30000"}).call(o);
    EXPECT_EQ(r.exitCode(), c.exitCode) << c.name;
    // Time-out and grace add up to 300 ms at most; the wide margin allows for a slow machine.
    EXPECT_LT(msSince(start), 5000) << c.name;
    for (const ProcessHandle& child : ProcessHandle::current().children()) {
      EXPECT_FALSE(child.isAlive()) << c.name << ": child " << child.pid() << " left running";
    }
  }
}

TEST(ProcCall, TimeOutEndsDescendantsAndDoesNotWaitForTheirOutput) {
  // The shell's sleep holds the piped output; it is a descendant, listed
  // and ended with the shell.
  CallOptions o;
  // The shell is ended by a signal, so checking would turn each of these results into an
  // exception.
  o.check = false;
  o.timeout = 200;
  o.stderr = Pipe{};
  const auto start = Clock::now();
  // With a second command to follow, the shell can't simply become the sleep, so there really are
  // two processes. The missing "x" shows that the shell didn't survive its sleep.
  const CommandResult r = proc("sh", "-c", "sleep 30; echo x").call(o);
  EXPECT_LT(msSince(start), 5000);
  EXPECT_EQ(r.exitCode(), 143);
  EXPECT_EQ(r.out().bytes(), "");

  // A shell and its sleep, both ignoring SIGTERM: the sleep, re-parented
  // once the shell is killed, is killed too.
  o.shutdownGracePeriod = 100;
  // An ignored signal stays ignored in the programs a shell starts, so the trap covers the sleep
  // too. The shell prints the sleep's pid for the test and then waits, which keeps both alive
  // until the time-out.
  const CommandResult stubborn = proc("sh", "-c", "trap '' TERM; sleep 30 & echo $!; wait").call(o);
  EXPECT_EQ(stubborn.exitCode(), 137);
  // An empty handle means that the process is already gone, which counts as success below.
  const auto sleeper = ProcessHandle::of(std::stoll(stubborn.out().bytes()));
  for (int i = 0; i < 1000 && sleeper && sleeper->isAlive(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(sleeper && sleeper->isAlive()) << "the shell's sleep is left running";

  // A process that left the tree before the time-out (no longer a
  // descendant) keeps the pipe open: the output is cut off after a bound.
  const auto start2 = Clock::now();
  // The subshell in parentheses exits as soon as it has started its sleep, so that sleep gets a
  // new parent and is no longer found below the shell.
  const CommandResult escaped =
      proc("sh", "-c", "(sleep 30 & echo $!); echo started; sleep 30").call(o);
  EXPECT_LT(msSince(start2), 5000);
  EXPECT_EQ(escaped.exitCode(), 143);
  const auto lines = linesOf(escaped.out().bytes());
  // The stray's pid and "started" were written before the time-out, so cutting the output off must
  // not lose them.
  ASSERT_EQ(lines.size(), 2u) << escaped.out().bytes();
  EXPECT_EQ(lines[1], "started");
  const auto stray = ProcessHandle::of(std::stoll(lines[0]));
  ASSERT_TRUE(stray.has_value());
  // Nothing else ends the stray, which would otherwise outlive the test; the successful kill also
  // shows that the time-out left it alone.
  EXPECT_TRUE(stray->destroyForcibly());
}

// The processes whose argument vector is exactly `argv`, killed with
// `kill`; returns how many there were.
int countProcesses(const std::vector<std::string>& argv, bool kill) {
  std::string wanted;
  // Linux ends every argument in cmdline with a Nul, the last one included, so the wanted text is
  // built the same way and compared whole.
  for (const std::string& a : argv) wanted += a + '\0';
  int found = 0;
  DIR* dir = ::opendir("/proc");
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Only names made entirely of digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    try {
      cmdline = vantle::testing::readFile("/proc/" + name + "/cmdline");
    } catch (...) {
      // A process may end between being listed and being read; it is then simply not counted.
      continue;
    }
    if (cmdline != wanted) continue;
    const auto h = ProcessHandle::of(std::stoll(name));
    // The process may also have ended since its arguments were read, so it is checked again before
    // being counted.
    if (!h || !h->isAlive()) continue;
    ++found;
    if (kill) h->destroyForcibly();
  }
  ::closedir(dir);
  return found;
}

TEST(ProcCall, TimeOutEndsATreeThatKeepsForkingWithOneGracePeriod) {
  // Marked sleeps that no other test starts: they ignore SIGTERM as their
  // shell does, so only the kill after the grace ends them.
  const std::string marker = "4" + std::to_string(::getpid() % 100000);
  struct Case {
    const char* name;
    // The first script needs at least a second for its 100 forks, 10 ms apart. It is therefore
    // still adding children at the 300 ms time-out and during the grace, so a single listing of
    // descendants would miss some.
    std::string script;
    std::int64_t timeout;
    std::int64_t grace;
    // Twenty children given 1000 ms each in turn would take 20 seconds, so staying under 4000 ms
    // shows that they share one grace period.
    std::int64_t limitMs;
  } cases[] = {
      {"children forked after the first signal",
       "trap '' TERM; i=0; while [ $i -lt 100 ]; do sleep " + marker +
           " & i=$((i+1)); sleep 0.01; done; wait",
       300, 300, 4000},
      {"twenty children share one grace period",
       "trap '' TERM; for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do sleep " +
           marker + " & done; wait",
       200, 1000, 4000},
  };
  for (const Case& c : cases) {
    CallOptions o;
    o.check = false;
    o.timeout = c.timeout;
    o.shutdownGracePeriod = c.grace;
    const auto start = Clock::now();
    const CommandResult r = proc("sh", "-c", c.script).call(o);
    EXPECT_LT(msSince(start), c.limitMs) << c.name;
    EXPECT_EQ(r.exitCode(), 137) << c.name;
    int left = 0;
    // Killed processes may take a moment to disappear, so the count gets up to about a second to
    // reach zero.
    for (int i = 0; i < 200 && (left = countProcesses({"sleep", marker}, false)) > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(left, 0) << c.name << ": descendants left running";
    // After a failure this keeps leftovers from running on and from being counted in the next
    // case, which uses the same marker.
    countProcesses({"sleep", marker}, true);
  }
}

TEST(ProcSpawn, RecursiveDestroyReachesDescendantsListedBeforeSignalling) {
  for (const bool stubborn : {false, true}) {
    SpawnOptions o = spawnIn("grandchild");
    o.stderr = Pipe{};  // a grandchild left over must not hold the test's streams
    SubProcess p = role({stubborn ? "stubborn" : "plain"}).spawn(o);
    // The child's first line is the grandchild's pid. It is read byte by byte up to the newline,
    // which also makes sure that the grandchild exists before anything is destroyed.
    std::string pidText;
    std::uint8_t c;
    while (p.stdout().read(&c, 1) == 1 && c != '\n') pidText += static_cast<char>(c);
    const auto grandchild = ProcessHandle::of(std::stoll(pidText));
    ASSERT_TRUE(grandchild.has_value());
    EXPECT_TRUE(grandchild->isAlive());
    const auto start = Clock::now();
    // Once the child is dead its grandchild has another parent and can't be found through it, so
    // descendants have to be collected before the first signal.
    p.destroy(100, /*async=*/false);
    EXPECT_LT(msSince(start), 5000);
    EXPECT_TRUE(p.waitFor(1000));
    // The child itself gives way to SIGTERM in both rounds, so its own exit code says nothing
    // about the grandchild, which is checked separately.
    EXPECT_EQ(p.exitCode(), 143);
    for (int i = 0; i < 1000 && grandchild->isAlive(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(grandchild->isAlive()) << "stubborn " << stubborn;
    // Cleans up in case the expectation above failed.
    grandchild->destroyForcibly();
  }
}

TEST(ProcSpawn, WaitingExitCodeAndAsyncDestroy) {
  SubProcess p = role({"ready"}).spawn(spawnIn("ignore-term"));
  std::uint8_t buf[6];
  ASSERT_EQ(p.stdout().read(buf, 6), 6u);  // "ready\n": SIGTERM is ignored from now on
  // Zero only asks whether the child has ended, 50 waits that many milliseconds, and -1 further
  // down waits without limit.
  EXPECT_FALSE(p.waitFor(0));
  EXPECT_FALSE(p.waitFor(50));
  EXPECT_TRUE(p.isAlive());
  try {
    // Asking a running child for its exit code throws at once instead of waiting.
    p.exitCode();
    ADD_FAILURE() << "no failure";
  } catch (const vantle::base::IllegalStateException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "process hasn't exited");
  }
  // The asynchronous form returns without waiting for the child to end. As this child ignores
  // SIGTERM, it still runs 100 ms later and needs the forced kill, hence 137.
  p.destroy(100, /*async=*/true);
  EXPECT_FALSE(p.waitFor(100));
  p.destroyForcibly();
  EXPECT_TRUE(p.waitFor(-1));
  EXPECT_EQ(p.exitCode(), 137);
  EXPECT_FALSE(p.handle()->isAlive());
  EXPECT_EQ(p.pid(), p.handle()->pid());
}

TEST(ProcSpawn, StreamsOfAPipedChild) {
  SubProcess p = role().spawn(spawnIn("cat"));
  p.stdin().write("through the pipes");
  // Needed before reading: the child copies until its input ends, so with the pipe left open the
  // loop below would never see the end of the output.
  p.stdin().close();
  std::string out;
  std::uint8_t buf[64];
  for (std::size_t n; (n = p.stdout().read(buf, sizeof buf)) > 0;)
    out.append(reinterpret_cast<char*>(buf), n);
  EXPECT_EQ(out, "through the pipes");
  EXPECT_TRUE(p.join(-1, 100));
  EXPECT_EQ(p.exitCode(), 0);
  // Streams that are no pipe: reading ends at once, writing fails.
  std::uint8_t b;
  // Standard error is inherited by default, so the parent holds no pipe for it.
  EXPECT_EQ(p.stderr().read(&b, 1), 0u);
  SubProcess q = role({"0"}).spawn([] {
    SpawnOptions o = spawnIn("exit");
    o.stdin = InheritRaw{};
    return o;
  }());
  try {
    q.stdin().write("x");
    ADD_FAILURE() << "no failure";
  } catch (const vantle::base::IOException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "Stream closed");
  }
  // Waits for the second child so that it isn't left for later tests.
  q.join(-1, 100);
}

TEST(ProcCall, SourceInputFeedsTheChildAndToleratesOneThatStopsReading) {
  CallOptions o = callIn("cat");
  o.stdin = ProcessInput::SourceInput{Source("fed by a source")};
  EXPECT_EQ(role().call(o).out().bytes(), "fed by a source");

  // 4 MB to children that exit, or close their streams, without reading.
  for (const char* name : {"exit", "close-early"}) {
    CallOptions quit = callIn(name);
    // 4 MB is far more than a pipe holds, so feeding is still under way when the child stops
    // reading. The resulting write error must neither reach the caller nor alter the exit code.
    quit.stdin = ProcessInput::SourceInput{Source(std::string(4 << 20, 'x'))};
    const CommandResult r = role({"0"}).call(quit);
    EXPECT_EQ(r.exitCode(), 0) << name;
    EXPECT_TRUE(r.chunks().empty()) << name;
  }
}

TEST(ProcCall, ReadBytesAndReadlinesPumps) {
  // Filled on the pump's thread and read without a lock, which works because call returns only
  // after joining the child.
  std::vector<std::int32_t> counts;
  CallOptions o = callIn("bytes");
  o.stdout =
      ProcessOutput::ReadBytes([&](const std::uint8_t*, std::int32_t n) { counts.push_back(n); });
  role({"20000"}).call(o);
  std::int32_t total = 0;
  for (std::int32_t n : counts) {
    EXPECT_LE(n, 8192);
    total += n;
  }
  EXPECT_EQ(total, 20000);
  // With at most 8192 bytes per block, 20000 bytes need at least three: 8192 + 8192 + 3616.
  EXPECT_GE(counts.size(), 3u);

  struct Case {
    std::string bytes;
    // "\n", "\r" and "\r\n" each end one line, and a final one adds no empty line. Bytes that
    // aren't valid UTF-8 become replacement characters: two for \xff\xfe, but one for the cut-off
    // \xe2\x82.
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n", {"a"}},
      {"\n\n", {"", ""}},
      {"", {}},
      {"a\rb\r", {"a", "b"}},
      {"bad \xff\xfe\n\xe2\x82", {"bad \xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    CallOptions l = callIn("alternate");
    l.stdout = ProcessOutput::Readlines([&](const std::string& line) { lines.push_back(line); });
    role({c.bytes}).call(l);
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST(ProcSpawn, InheritTakesTheScopedTargetAndInheritRawDoesNot) {
  std::mutex m;
  std::string seen;
  const ProcessOutput target = ProcessOutput::ReadBytes([&](const std::uint8_t* b, std::int32_t n) {
    // The function runs on a pump thread, not on the thread that compares the text at the end.
    std::lock_guard<std::mutex> lock(m);
    seen.append(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
  });
  vantle::testing::CaptureFd capture(1);
  // Both calls run under the same scoped target, so the different outcomes come from the redirect
  // alone: `Inherit` is fed to the function, while `InheritRaw` goes past it to descriptor 1.
  Inherit::out().withValue(target, [&] {
    CallOptions o = callIn("alternate");
    o.stdout = Inherit{};
    role({"scoped"}).call(o);
    o.stdout = InheritRaw{};
    role({"raw"}).call(o);
  });
  EXPECT_EQ(capture.release(), "raw");
  EXPECT_EQ(seen, "scoped");
}

TEST(ProcSpawn, RedirectMembersAndFiles) {
  using Kind = PlatformRedirect::Kind;
  const Path file("/tmp/f");
  // Functions and sources are described as pipes because the parent serves the other end.
  // `Inherit` and `InheritRaw` look alike here, since scoped targets are applied earlier, in
  // spawn.
  const struct {
    PlatformRedirect got;
    PlatformRedirect expected;
  } cases[] = {
      {ProcessInput(Pipe{}).redirectFrom(), {Kind::Pipe, ""}},
      {ProcessInput(Inherit{}).redirectFrom(), {Kind::Inherit, ""}},
      {ProcessInput(InheritRaw{}).redirectFrom(), {Kind::Inherit, ""}},
      {ProcessInput(PathRedirect{file}).redirectFrom(), {Kind::ReadFile, "/tmp/f"}},
      {ProcessInput(ProcessInput::SourceInput{Source("x")}).redirectFrom(), {Kind::Pipe, ""}},
      {ProcessOutput(Pipe{}).redirectTo(), {Kind::Pipe, ""}},
      {ProcessOutput(Inherit{}).redirectTo(), {Kind::Inherit, ""}},
      {ProcessOutput(InheritRaw{}).redirectTo(), {Kind::Inherit, ""}},
      {ProcessOutput(file).redirectTo(), {Kind::WriteFile, "/tmp/f"}},
      {ProcessOutput(ProcessOutput::ReadBytes([](const std::uint8_t*, std::int32_t) {
       })).redirectTo(),
       {Kind::Pipe, ""}},
      {ProcessOutput(ProcessOutput::Readlines([](const std::string&) {})).redirectTo(),
       {Kind::Pipe, ""}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
  }

  // Input read from a file, output written over a file's old content.
  vantle::testing::ScopedTempDir dir;
  vantle::testing::writeFile(dir.file("in"), "fed from a file");
  // Longer than the new content, so a file that wasn't cut to length would show the rest of the
  // old text.
  vantle::testing::writeFile(dir.file("out"), "old content, longer than the new");
  CallOptions o = callIn("cat");
  o.stdin = PathRedirect{Path(dir.file("in"))};
  o.stdout = Path(dir.file("out"));
  const CommandResult r = role().call(o);
  EXPECT_EQ(r.exitCode(), 0);
  // The child wrote to the file itself, so no pump gathered anything.
  EXPECT_TRUE(r.chunks().empty());
  EXPECT_EQ(vantle::testing::readFile(dir.file("out")), "fed from a file");
}

TEST(ProcSpawn, EnvironmentFromPropagationScopedBaseAndChanges) {
  // Both variables are set in this process, so a child can get them only through propagation.
  vantle::testing::ScopedEnv parent("VANTLE_PARENT_VAR", "parent");
  vantle::testing::ScopedEnv removed("VANTLE_REMOVED_VAR", "removed");
  // The role is itself a change to the environment and so appears in the child's listing and in
  // the counts.
  const std::string roleLine = std::string(testroles::kRoleVariable) + "=env";
  struct Case {
    const char* name;
    std::optional<std::map<std::string, std::string>> base;
    bool propagate;
    std::vector<std::string> mustHave;
    std::vector<std::string> mustLack;
    // Without propagation two variables remain, ADDED and the role; a propagated scoped base of
    // one makes three. The parent's own environment differs between machines, so no count is given
    // for it.
    std::optional<std::size_t> exactCount;
  } cases[] = {
      {"parent's environment with changes",
       std::nullopt,
       true,
       {"VANTLE_PARENT_VAR=parent", "ADDED=1"},
       {"VANTLE_REMOVED_VAR=removed"},
       std::nullopt},
      {"no propagation: only the changes", std::nullopt, false, {"ADDED=1", roleLine}, {}, 2},
      {"scoped base replaces the parent's",
       std::map<std::string, std::string>{{"BASE", "b"}},
       true,
       {"BASE=b", "ADDED=1", roleLine},
       {"VANTLE_PARENT_VAR=parent"},
       3},
      {"scoped base without propagation",
       std::map<std::string, std::string>{{"BASE", "b"}},
       false,
       {"ADDED=1", roleLine},
       {"BASE=b"},
       2},
  };
  for (const Case& c : cases) {
    CallOptions o = callIn("env");
    o.env->emplace("ADDED", "1");
    // An absent value asks for removal. Where the variable was never in the base, this must
    // neither fail nor leave an entry.
    o.env->emplace("VANTLE_REMOVED_VAR", std::nullopt);
    o.propagateEnv = c.propagate;
    // An absent base stands for the parent's environment; withValue passes on the result of the
    // function it runs.
    const auto lines =
        linesOf(SubProcess::env().withValue(c.base, [&] { return role().call(o); }).out().bytes());
    for (const std::string& v : c.mustHave) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), v), lines.end()) << c.name << ": " << v;
    }
    for (const std::string& v : c.mustLack) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), v), lines.end()) << c.name << ": " << v;
    }
    if (c.exactCount) {
      EXPECT_EQ(lines.size(), *c.exactCount) << c.name;
    }
  }
}

TEST(ProcSpawn, WorkingDirectoryIsCwdOrTheScopedOne) {
  vantle::testing::ScopedTempDir a;
  vantle::testing::ScopedTempDir b;
  CallOptions o = callIn("pwd");
  o.cwd = Path(a.path());
  EXPECT_EQ(role().call(o).out().bytes(), a.path() + "\n");
  // With no explicit directory, the next call has to fall back on the scoped one.
  o.cwd.reset();
  std::vector<std::string> hooked;
  ProcessOps::spawnHook().withValue([&](const Path& p) { hooked.push_back(p.toString()); },
                                    [&] {
                                      dynamicPwd().withValue(Path(b.path()), [&] {
                                        EXPECT_EQ(role().call(o).out().bytes(), b.path() + "\n");
                                      });
                                    });
  // The hook is set only around the second call, so it reports one directory, and it sees the
  // scoped one that the child then runs in.
  EXPECT_EQ(hooked, std::vector<std::string>{b.path()});
}

TEST(ProcSpawn, StartFailuresRaiseTheirTextAndLeaveNothingBehind) {
  // A fresh process, without the hooks and threads of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vantle::testing::ScopedTempDir dir;
  // An ordinary file, used below as a working directory so that the start fails although the
  // program exists.
  vantle::testing::writeFile(dir.file("file"), "");
  struct Case {
    proc command;
    std::string cwd;
    // The numbers are the system's error codes: 2 when the program isn't found, 20 when the
    // directory is no directory.
    std::string message;
  } cases[] = {
      {proc("no-such-program-here", "x"), dir.path(),
       "Cannot run program \"no-such-program-here\" (in directory \"" + dir.path() +
           "\"): error=2, No such file or directory"},
      {proc("sh", "-c", "true"), dir.file("file"),
       "Cannot run program \"sh\" (in directory \"" + dir.file("file") +
           "\"): error=20, Not a directory"},
  };
  for (const Case& c : cases) {
    // In a child process: after the failure, running the exit hooks must
    // neither start the command nor print anything.
    EXPECT_EXIT(
        {
          CallOptions o;
          o.cwd = Path(c.cwd);
          o.stderr = Pipe{};
          try {
            c.command.call(o);
            // Exit codes tell the outer test what went wrong: 2 for no exception, 3 for a
            // different message, 4 for a child left behind. Standard error must stay empty as
            // well.
            std::_Exit(2);
          } catch (const vantle::base::IOException& e) {
            if (e.messageOrEmpty() != c.message) std::_Exit(3);
          }
          vantle::base::runExitHooks();
          std::_Exit(ProcessHandle::current().children().empty() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "^$")
        << c.message;
  }
}

TEST(ProcSpawn, ExitHooksEndChildrenSpawnedWithDestroyOnExitOnly) {
  // This style starts a fresh process for the statement below, so running the exit hooks there
  // can't touch children or hooks of other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The six bytes are read first because the child prints them once it ignores SIGTERM; an earlier
  // signal could end it with 143 instead of 137. Exit code 3 means that the grace was not waited
  // for, 4 that the child to be kept was ended, and 5 that the other one was not killed.
  EXPECT_EXIT(
      {
        SpawnOptions kept = spawnIn("sleep");
        kept.destroyOnExit = false;
        SpawnOptions ended = spawnIn("ignore-term");
        ended.shutdownGracePeriod = 50;
        SubProcess a = role({"30000"}).spawn(kept);
        SubProcess b = role().spawn(ended);
        std::uint8_t buf[6];
        if (b.stdout().read(buf, 6) != 6) std::_Exit(2);
        const auto start = Clock::now();
        vantle::base::runExitHooks();
        // The hook gave b its 50 ms grace, then killed it.
        const bool waited = msSince(start) >= 50;
        const bool aAlive = a.isAlive();
        const bool bEnded = b.waitFor(1000) && b.exitCode() == 137;
        a.destroyForcibly();
        std::_Exit(!waited ? 3 : !aAlive ? 4 : !bEnded ? 5 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Proc, CommandChunksAndResultTexts) {
  // "a b" stays one argument despite its space, and the empty collection adds none, not even an
  // empty one.
  EXPECT_EQ(
      proc("a b", std::vector<std::string>{"c", "d"}, std::vector<std::string>{}).commandChunks(),
      (std::vector<std::string>{"a b", "c", "d"}));
  // An int doesn't convert to a chunk by itself, so the collection needs the conversion function.
  EXPECT_EQ(Shellable::IterableShellable(std::vector<int>{1, 2},
                                         [](int i) { return Shellable(std::to_string(i)); })
                .value,
            (std::vector<std::string>{"1", "2"}));
  struct Case {
    CommandResult result;
    std::string text;
  } cases[] = {
      {CommandResult({"ls"}, 0, {CommandResult::left(strevo::Bytes("out\n"))}),
       "Result of ls: 0\nout\n"},
      {CommandResult({"ls", "-l"}, 2, {CommandResult::right(strevo::Bytes("no such file\n"))}),
       "Result of ls\u2026: 2\nno such file\n"},
      {CommandResult({"x"}, -1, {}), "Result of x: -1\n"},
      // Each block is decoded on its own: a character split between two
      // blocks becomes replacement characters.
      {CommandResult({"x"}, 0,
                     {CommandResult::left(strevo::Bytes("\xe2\x82")),
                      CommandResult::left(strevo::Bytes("\xac"))}),
       "Result of x: 0\n\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.toString(), c.text);
  // The raw bytes are joined without decoding, so the split character comes out whole here
  // although the text form above could not show it.
  EXPECT_EQ(cases[3].result.out().bytes(), "\xe2\x82\xac");
  const CommandResult a(
      {"x"}, 0,
      {CommandResult::left(strevo::Bytes("o")), CommandResult::right(strevo::Bytes("e"))});
  const CommandResult b(
      {"x"}, 0,
      {CommandResult::right(strevo::Bytes("e")), CommandResult::left(strevo::Bytes("o"))});
  EXPECT_FALSE(a == b);  // same out and err, other order
  // Equality compares the command, the exit code and the chunks in their order.
  EXPECT_TRUE(a == CommandResult({"x"}, 0, a.chunks()));
}

}  // namespace
}  // namespace fylo
