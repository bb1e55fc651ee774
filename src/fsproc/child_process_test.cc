/*
 * Starts real children and checks what they see, how they end and how a failed start is reported.
 * Most tests take a description from `roleDescription`, adjust it and pass it to `run`, which
 * drains the output pipes, waits and returns the texts with the exit code. Tests that signal the
 * child or examine its pipe ends hold the started process themselves. The failure tests expect
 * `startProcess` itself to throw and compare the whole message.
 */
#include "fsproc/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "base/error.h"
#include "fsproc/child_roles.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using Kind = PlatformRedirect::Kind;

struct Outcome {
  std::int32_t exitCode;
  std::string out;
  std::string err;
};

// Reads until end of file or the first error, so on a pipe it returns only after every copy of the
// write end is closed. An invalid descriptor, as for a stream that is no pipe, gives an empty
// text.
std::string readToEnd(const Fd& fd) {
  std::string data;
  if (!fd.valid()) return data;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) {
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// A description that re-runs this binary in `role`, in /tmp, with piped
// output and the parent's environment plus the role.
ProcessDescription roleDescription(const std::string& role, std::vector<std::string> args = {}) {
  ProcessDescription d;
  d.command = testroles::command(args);
  d.directory = "/tmp";
  d.environment = parentEnvironment();
  // Assigned after the parent's environment is copied, so it replaces a role already set there.
  d.environment[testroles::kRoleVariable] = role;
  d.out.kind = Kind::Pipe;
  d.err.kind = Kind::Pipe;
  return d;
}

// Runs to the end; standard output is read first (the roles write little).
Outcome run(const ProcessDescription& d) {
  auto p = startProcess(d);
  const Fd outFd = p->takeParentEnd(1);
  const Fd errFd = p->takeParentEnd(2);
  // Braced initializers run left to right, which fixes the order of the two reads.
  Outcome o{0, readToEnd(outFd), readToEnd(errFd)};
  // End of file on the pipes does not prove that the child has ended, and `exitCode` is empty
  // until it has, so the wait must come before the dereference.
  EXPECT_TRUE(p->waitFor(-1));
  o.exitCode = *p->exitCode();
  return o;
}

TEST(StartProcess, ChildGetsOnlyItsThreeStreams) {
  // A descriptor that is not close-on-exec must still not reach the child.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  const Outcome o = run(roleDescription("fds"));
  ::close(leaky);
  EXPECT_EQ(o.out, "0\n1\n2\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(StartProcess, ChildStartsWithDefaultSignalsAndEmptyMask) {
  // Ignored signals and the blocked mask both survive an exec, so the parent sets up each kind
  // before the start. The old state is restored before the check, which keeps later tests
  // unaffected.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  struct sigaction oldHup {};
  ::sigaction(SIGPIPE, &ignore, &oldPipe);
  ::sigaction(SIGHUP, &ignore, &oldHup);
  sigset_t block;
  sigset_t oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
  const Outcome o = run(roleDescription("signals"));
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);
  // Each mask prints as 16 hex digits, one bit for each of the signals 1 to 64, so the ones
  // reserved by the C library are covered too.
  EXPECT_EQ(o.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(StartProcess, EnvironmentAndDirectoryAreExactlyThoseDescribed) {
  vantle::testing::ScopedTempDir dir;
  ProcessDescription d = roleDescription("env");
  // Replaces the whole map, so any variable of the parent that reached the child would show up in
  // the output.
  d.environment = {{testroles::kRoleVariable, "env"}, {"A", "1"}, {"B", "two words"}};
  EXPECT_EQ(run(d).out, "A=1\nB=two words\nVANTLE_TEST_CHILD_ROLE=env\n");
  ProcessDescription p = roleDescription("pwd");
  p.directory = dir.path();
  EXPECT_EQ(run(p).out, dir.path() + "\n");
}

TEST(StartProcess, ExitCodesOfNormalAndSignalledEnds) {
  EXPECT_EQ(run(roleDescription("exit", {"3"})).exitCode, 3);
  EXPECT_EQ(run(roleDescription("exit", {"255"})).exitCode, 255);
  auto quick = startProcess(roleDescription("exit", {"0"}));
  // `waitFor` clamps the limit to 2^43 ms, about 279 years, before adding it to the clock.
  EXPECT_TRUE(quick->waitFor(std::numeric_limits<std::int64_t>::max()));  // no overflow
  // A signalled end gives 128 plus the signal number: 128 + 15 = 143 and 128 + 9 = 137.
  for (const auto& [signal, code] : {std::pair{SIGTERM, 143}, std::pair{SIGKILL, 137}}) {
    auto p = startProcess(roleDescription("sleep", {"10000"}));
    // A limit of 0 looks once and returns, so this also shows that the child is still running
    // before the signal is sent.
    EXPECT_FALSE(p->waitFor(0));
    EXPECT_TRUE(p->isAlive());
    EXPECT_FALSE(p->exitCode().has_value());
    p->sendSignal(signal);
    EXPECT_TRUE(p->waitFor(5000));
    EXPECT_FALSE(p->isAlive());
    EXPECT_EQ(p->exitCode(), code);
    p->sendSignal(SIGKILL);  // reaped: nothing happens
  }
}

TEST(StartProcess, FilesMergeAndInheritance) {
  vantle::testing::ScopedTempDir dir;
  vantle::testing::writeFile(dir.file("in"), "from a file\n");
  // Longer than the new content, so leftover bytes would show if the file were not emptied at the
  // start.
  vantle::testing::writeFile(dir.file("out"), "old content that is longer\n");
  ProcessDescription d = roleDescription("cat");
  d.in = {Kind::ReadFile, dir.file("in")};
  d.out = {Kind::WriteFile, dir.file("out")};
  EXPECT_EQ(run(d).exitCode, 0);
  EXPECT_EQ(vantle::testing::readFile(dir.file("out")), "from a file\n");

  ProcessDescription merged = roleDescription("alternate", {"o1", "e1", "o2"});
  merged.mergeErrIntoOut = true;
  auto p = startProcess(merged);
  // A merged standard error gets no pipe of its own, so there is no parent end to take.
  EXPECT_EQ(p->takeParentEnd(2).get(), -1);
  // Both streams share one pipe, which preserves the order of the writes across them.
  EXPECT_EQ(readToEnd(p->takeParentEnd(1)), "o1e1o2");
  // The first take moved the descriptor out, so a second one finds nothing.
  EXPECT_EQ(p->takeParentEnd(1).get(), -1);
  p->waitFor(-1);
}

TEST(StartProcess, FailuresToStartNameProgramAndDirectory) {
  vantle::testing::ScopedTempDir dir;
  vantle::testing::writeFile(dir.file("file"), "");
  vantle::testing::writeFile(dir.file("noexec"), "#!/bin/sh\n");
  // The child enters the directory before it tries the program, so a bad directory yields its own
  // error, 2 or 20, although `/bin/sh` exists. A bare name is tried in each directory of PATH and
  // ends with error 2 when none has it.
  struct Case {
    std::string program;
    std::string directory;
    std::string message;
  } cases[] = {
      {"no-such-program-here", "/tmp",
       "Cannot run program \"no-such-program-here\" (in directory \"/tmp\"): error=2, No such "
       "file or directory"},
      {dir.file("noexec"), "/tmp",
       "Cannot run program \"" + dir.file("noexec") +
           "\" (in directory \"/tmp\"): error=13, Permission denied"},
      {"/bin/sh", dir.file("missing"),
       "Cannot run program \"/bin/sh\" (in directory \"" + dir.file("missing") +
           "\"): error=2, No such file or directory"},
      {"/bin/sh", dir.file("file"),
       "Cannot run program \"/bin/sh\" (in directory \"" + dir.file("file") +
           "\"): error=20, Not a directory"},
      // No directory of the search path is taken for an empty name.
      {"", "/tmp",
       "Cannot run program \"\" (in directory \"/tmp\"): error=2, No such file or directory"},
  };
  for (const Case& c : cases) {
    ProcessDescription d;
    d.command = {c.program};
    d.directory = c.directory;
    d.out.kind = Kind::Pipe;
    try {
      // The child sends its errno back through a pipe before the start returns, so the failure
      // arrives here as an exception and not as an exit code.
      startProcess(d);
      ADD_FAILURE() << c.program << " started";
    } catch (const vantle::base::IOException& e) {
      EXPECT_EQ(e.messageOrEmpty(), c.message);
      EXPECT_EQ(e.typeName(), "java.io.IOException");
    }
  }
  // Nothing of the failed starts is left open here.
  const Outcome o = run(roleDescription("fds"));
  EXPECT_EQ(o.out, "0\n1\n2\n");
}

TEST(StartProcess, RefusesTextThatCannotReachTheChild) {
  ProcessDescription empty;
  // The command stays empty, which is refused before any pipe is made or child forked.
  empty.directory = "/tmp";
  EXPECT_THROW(startProcess(empty), vantle::base::IndexOutOfBoundsException);
  // The explicit lengths keep the NUL inside the strings; built from a plain literal, they would
  // end before it.
  struct Case {
    ProcessDescription d;
    std::string message;
  } cases[] = {
      {{{std::string("a\0b", 3)}, "/tmp", {}, {}, {}, {}, false},
       "invalid null character in command"},
      {{{"/bin/true"}, "/tmp", {{"A=B", "1"}}, {}, {}, {}, false},
       "Invalid environment variable name: \"A=B\""},
      {{{"/bin/true"}, "/tmp", {{"A", std::string("1\0", 2)}}, {}, {}, {}, false},
       "Invalid environment variable value: \"" + std::string("1\0", 2) + "\""},
  };
  for (const Case& c : cases) {
    // The rows raise different types, an I/O error for the command and an illegal argument for the
    // environment, so their common base is caught and the message tells them apart.
    try {
      startProcess(c.d);
      ADD_FAILURE() << c.message;
    } catch (const vantle::base::Error& e) {
      EXPECT_EQ(e.messageOrEmpty(), c.message);
    }
  }
}

}  // namespace
}  // namespace fylo
