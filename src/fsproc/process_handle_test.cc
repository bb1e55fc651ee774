/*
 * Checks process lookup, liveness, start times, child listing and signalling against real
 * processes that the tests fork, with the kernel's /proc as the source of truth. Forked children
 * either pause until a signal ends them or exit at once, so none of them runs on into the test
 * framework. State that another process must reach first, such as a grandchild's fork or a zombie,
 * is polled for in 1 ms steps up to a limit, and the assertions after the loop decide. Start times
 * are checked for plausibility, then against the two boot time sources, and finally against a JVM
 * where one is installed.
 */
#include "fsproc/process_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testsupport/test_support.h"

namespace fylo {
namespace {

// A forked child that waits until killed, reaped by the destructor.
class PausedChild {
 public:
  // With `grandchild`, the child first forks a grandchild that also waits.
  explicit PausedChild(bool grandchild = false) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Neither loop ends, so the forked copies never return into the test body or reach the
      // destructor. The loop is needed because pause returns once a signal handler has run.
      if (grandchild && ::fork() == 0) {
        for (;;) ::pause();
      }
      for (;;) ::pause();
    }
  }
  ~PausedChild() {
    // Descendants go first: once the child is dead, its own children get another parent and can no
    // longer be found from its id.
    for (const ProcessHandle& d : ProcessHandle::of(pid_)->descendants()) d.destroyForcibly();
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// Waits until `pid` has `n` descendants (a fork takes a moment to show).
std::vector<ProcessHandle> waitForDescendants(const ProcessHandle& h, std::size_t n) {
  // Gives up after 2000 tries, at least 2 seconds, and then returns whatever one last scan finds,
  // so callers check the size themselves.
  for (int i = 0; i < 2000; ++i) {
    auto d = h.descendants();
    if (d.size() >= n) return d;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return h.descendants();
}

TEST(ProcessHandle, CurrentProcessIsAliveWithAPlausibleStartTime) {
  const ProcessHandle self = ProcessHandle::current();
  EXPECT_EQ(self.pid(), static_cast<std::int64_t>(::getpid()));
  EXPECT_TRUE(self.isAlive());
  ASSERT_TRUE(currentStartInstantMs().has_value());
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_LE(*currentStartInstantMs(), nowMs + 1000);
  // The lower bound holds only while the test process is less than an hour old.
  EXPECT_GT(*currentStartInstantMs(), nowMs - 3600 * 1000);
  EXPECT_EQ(self.startInstantMs(), currentStartInstantMs());
}

// Start times must equal a JVM's, which adds /proc/stat's boot time: the
// boot time taken from the clocks is that same second.
TEST(ProcessHandle, BootTimeFromTheClocksIsTheOneOfProcStat) {
  const std::optional<std::int64_t> fromProc = bootTimeSecondsFromProcStat();
  ASSERT_TRUE(fromProc.has_value());
  int told = 0;
  for (int i = 0; i < 1000; ++i) {
    // A reading gives nothing when its two bounds fall in different seconds, say 1001.0000001 and
    // 1000.9999999, which floor to 1001 and 1000. Such rounds are skipped, and the count below
    // proves that at least one comparison took place.
    if (const std::optional<std::int64_t> fromClocks = bootTimeSecondsFromClocks()) {
      ASSERT_EQ(*fromClocks, *fromProc);
      ++told;
    }
  }
  EXPECT_GT(told, 0);
}

TEST(ProcessHandle, LookupOfMissingIdsGivesNothing) {
  // 0 and -1 are refused before /proc is read. 4194311 passes that check but has no entry, since
  // Linux keeps ids below 4194304.
  for (const std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4194304 + 7}}) {
    EXPECT_FALSE(ProcessHandle::of(pid).has_value()) << pid;
    EXPECT_FALSE(ProcessHandle::ofLive(pid).has_value()) << pid;
  }
  EXPECT_EQ(ProcessHandle::ofLive(::getpid()), ProcessHandle::current());
}

TEST(ProcessHandle, ZombieExistsButIsNotAliveAndEndedProcessIsGone) {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent.
  if (pid == 0) ::_exit(0);
  // Not reaped yet: a zombie, visible with its start time but not alive.
  std::optional<ProcessHandle> h;
  for (int i = 0; i < 2000; ++i) {
    h = ProcessHandle::of(pid);
    // The lookup succeeds while the child is still running too, so the loop waits for the liveness
    // check to turn false.
    if (h && !h->isAlive()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(h.has_value());
  EXPECT_FALSE(h->isAlive());
  EXPECT_FALSE(ProcessHandle::ofLive(pid).has_value());
  EXPECT_TRUE(h->startInstantMs().has_value());
  EXPECT_FALSE(h->destroy());
  ::waitpid(pid, nullptr, 0);
  // Reaping removes the /proc entry, so the id is no longer found at all.
  EXPECT_FALSE(ProcessHandle::of(pid).has_value());
  EXPECT_FALSE(h->isAlive());
}

TEST(ProcessHandle, ListsChildrenAndDescendantsDepthFirst) {
  PausedChild a(/*grandchild=*/true);
  PausedChild b;
  const ProcessHandle self = ProcessHandle::current();
  const ProcessHandle ha = *ProcessHandle::of(a.pid());
  const auto aDescendants = waitForDescendants(ha, 1);
  ASSERT_EQ(aDescendants.size(), 1u);
  const std::int64_t grandchild = aDescendants[0].pid();

  std::vector<std::int64_t> kids;
  for (const auto& c : self.children()) kids.push_back(c.pid());
  EXPECT_NE(std::find(kids.begin(), kids.end(), a.pid()), kids.end());
  EXPECT_NE(std::find(kids.begin(), kids.end(), b.pid()), kids.end());
  EXPECT_EQ(std::find(kids.begin(), kids.end(), grandchild), kids.end());

  // In the descendants of this process, a's grandchild comes right after a.
  std::vector<std::int64_t> all;
  // With ids a=100, b=101 and grandchild=102, the walk pushes 101 then 100, pops 100, pushes and
  // pops 102, and reaches 101 last: 100, 102, 101.
  for (const auto& d : self.descendants()) all.push_back(d.pid());
  const auto at = std::find(all.begin(), all.end(), a.pid());
  ASSERT_NE(at, all.end());
  ASSERT_NE(at + 1, all.end());
  EXPECT_EQ(*(at + 1), grandchild);
}

TEST(ProcessHandle, DestroySignalsOnlyALiveProcess) {
  struct Case {
    const char* name;
    bool forcibly;
    int signal;
  };
  for (const Case& c : {Case{"destroy", false, SIGTERM}, Case{"destroyForcibly", true, SIGKILL}}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) ::pause();
    }
    const ProcessHandle h = *ProcessHandle::of(pid);
    EXPECT_TRUE(c.forcibly ? h.destroyForcibly() : h.destroy()) << c.name;
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    // The child has been reaped, so the liveness check fails and no signal goes out.
    EXPECT_FALSE(c.forcibly ? h.destroyForcibly() : h.destroy()) << c.name;
  }
}

// Starts `java Probe.java` with piped standard input and output; the program
// prints its own pid and start instant and those of its parent (this
// process), then waits for its input to close so that it is alive while we
// look at it.
TEST(ProcessHandle, StartTimeEqualsWhatAJvmReports) {
  if (std::system("command -v java >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no java installed: the start time is not compared with a JVM's";
  }
  vantle::testing::ScopedTempDir dir;
  vantle::testing::writeFile(dir.file("Probe.java"),
                             "public class Probe {\n"
                             "  public static void main(String[] a) throws Exception {\n"
                             "    ProcessHandle me = ProcessHandle.current();\n"
                             "    ProcessHandle parent = me.parent().get();\n"
                             "    System.out.println(me.pid() + \" \" +\n"
                             "        me.info().startInstant().get().toEpochMilli() + \" \" +\n"
                             "        parent.pid() + \" \" +\n"
                             "        parent.info().startInstant().get().toEpochMilli());\n"
                             "    System.out.flush();\n"
                             "    System.in.read();\n"
                             "  }\n"
                             "}\n");
  int toChild[2];
  int fromChild[2];
  // Close-on-exec keeps java from inheriting the write end of its own input pipe; with that end
  // open, its read would never see the end of input and waitpid would hang. The dup2 copies on 0
  // and 1 do not carry the flag.
  ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  const std::string source = dir.file("Probe.java");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::execlp("java", "java", source.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  std::string line;
  char c;
  while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
  // Java is still alive here, blocked on its input.
  const auto javaHandle = ProcessHandle::of(pid);
  ::close(toChild[1]);
  ::close(fromChild[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0) << line;

  long long javaPid = 0, javaStart = 0, parentPid = 0, parentStart = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%lld %lld %lld %lld", &javaPid, &javaStart, &parentPid,
                        &parentStart),
            4)
      << line;
  ASSERT_TRUE(javaHandle.has_value());
  EXPECT_EQ(javaPid, pid);
  EXPECT_EQ(javaHandle->startInstantMs(), javaStart);
  EXPECT_EQ(parentPid, ::getpid());
  EXPECT_EQ(currentStartInstantMs(), parentStart);
}

}  // namespace
}  // namespace fylo
