// The launcher's handlers of the daemon's requests, against real
// descriptors and real child processes.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "fsproc/stream.h"
#include "rpc/daemon_rpc_client.h"
#include "testsupport/test_support.h"

namespace vantle::launcher::DaemonRpc {
namespace {

// Owns both ends of a pipe for one test; -1 marks an end that is not open.
struct PipeFds {
  int read = -1;
  int write = -1;
  PipeFds() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
  ~PipeFds() {
    if (read >= 0) ::close(read);
    closeWriter();
  }
  // Resetting to -1 keeps the destructor from closing the same number twice, when it might already
  // belong to another descriptor.
  void closeWriter() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // Nothing reads while this writes, so the text must fit in the pipe's buffer or the test would
  // hang. A failed assertion leaves only this function, not the calling test.
  void put(const std::string& bytes) const {
    ASSERT_EQ(::write(write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// Shortens a result to its byte count and end mark, such as "4096" or "0 eof".
std::string show(const StdinResult& r) {
  return std::to_string(r.bytes.size()) + (r.eof ? " eof" : "");
}

TEST(PollStdin, TakesAtMost4096BytesAndNeverWaits) {
  PipeFds pipe;
  EXPECT_EQ(show(pollStdin(pipe.read)), "0");  // nothing there, writer open
  pipe.put(std::string(10000, 'x'));
  // The 10000 bytes come out as 4096, 4096 and 1808. The poll after them finds the pipe drained
  // but its writer still open, so it reports no end.
  EXPECT_EQ(show(pollStdin(pipe.read)), "4096");
  EXPECT_EQ(show(pollStdin(pipe.read)), "4096");
  EXPECT_EQ(show(pollStdin(pipe.read)), "1808");
  EXPECT_EQ(show(pollStdin(pipe.read)), "0");
  pipe.put("hi\n");
  EXPECT_EQ(pollStdin(pipe.read), (StdinResult{{'h', 'i', '\n'}, false}));
}

TEST(PollStdin, ReportsTheEndOfPipesFilesAndDevNull) {
  PipeFds pipe;
  pipe.put("abc");
  pipe.closeWriter();
  // Closing the writer does not discard what is buffered: the three bytes arrive first without the
  // mark, and the end shows only on the next poll and stays.
  EXPECT_EQ(show(pollStdin(pipe.read)), "3");
  EXPECT_EQ(show(pollStdin(pipe.read)), "0 eof");
  EXPECT_EQ(show(pollStdin(pipe.read)), "0 eof");

  ::vantle::testing::ScopedTempDir dir;
  ::vantle::testing::writeFile(dir.file("in"), std::string(5000, 'f'));
  const int file = ::open(dir.file("in").c_str(), O_RDONLY | O_CLOEXEC);
  // The 5000 bytes split into 4096 and 904; even the read that reaches the file's last byte is not
  // marked as the end.
  EXPECT_EQ(show(pollStdin(file)), "4096");
  EXPECT_EQ(show(pollStdin(file)), "904");
  EXPECT_EQ(show(pollStdin(file)), "0 eof");
  ::close(file);

  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(show(pollStdin(null)), "0 eof");
  ::close(null);

  EXPECT_EQ(show(pollStdin(null)), "0 eof");  // closed: the query fails
}

TEST(PollStdin, ATerminalWithNothingTypedIsNotTheEnd) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(show(pollStdin(slave)), "0");
  // The newline matters: a terminal in its default line mode hands input to the reader only once
  // the line is complete.
  ASSERT_EQ(::write(master, "ls\n", 3), 3);
  StdinResult typed;
  // Typed text may take a moment to cross the terminal, so this retries up to 100 times, 10 ms
  // apart, for about a second.
  for (int i = 0; i < 100 && typed.bytes.empty(); ++i) {
    typed = pollStdin(slave);
    if (typed.bytes.empty()) ::usleep(10000);
  }
  EXPECT_EQ(typed, (StdinResult{{'l', 's', '\n'}, false}));
  EXPECT_EQ(show(pollStdin(slave)), "0");
  ::close(master);
  ::close(slave);
}

// The default directory is absolute because a relative one is refused; fields not set here keep
// the defaults of `Config`.
ServerToClient::RunSubprocess request(std::vector<std::string> cmd, std::string cwd = "/") {
  ServerToClient::RunSubprocess r;
  r.config.cmd = std::move(cmd);
  r.config.cwd = std::move(cwd);
  return r;
}

TEST(RunSubprocessHandler, ExitCodesAndFailures) {
  ::vantle::testing::ScopedTempDir dir;
  const auto run = defaultRunSubprocessWithStreams(std::nullopt);
  EXPECT_EQ(run(request({"sh", "-c", "exit 3"})).exitCode, 3);
  EXPECT_EQ(run(request({"true"})).exitCode, 0);
  // A relative directory starts nothing.
  EXPECT_EQ(run(request({"touch", dir.file("made")}, "relative")).exitCode, 1);
  // Exit code 1 could also come from `touch` itself, so the missing file is what shows that
  // nothing ran.
  EXPECT_FALSE(::access(dir.file("made").c_str(), F_OK) == 0);
  // A shell would answer 127 for an unknown program; 1 is the handler's own code for a failed
  // start.
  EXPECT_EQ(run(request({"/no/such/program"})).exitCode, 1);
  EXPECT_EQ(run(request({})).exitCode, 1);
  // The name is relative this time, so the file appears in `dir` only if the child really started
  // there.
  EXPECT_EQ(run(request({"touch", "made"}, dir.path())).exitCode, 0);
  EXPECT_TRUE(::access(dir.file("made").c_str(), F_OK) == 0);
}

TEST(RunSubprocessHandler, EndsAChildThatOutlivesItsTimeLimit) {
  auto r = request({"sleep", "30"});
  r.config.timeoutMillis = 200;
  const auto start = std::chrono::steady_clock::now();
  const auto result = defaultRunSubprocessWithStreams(std::nullopt)(r);
  EXPECT_NE(result.exitCode, 0);
  // Five seconds leaves ample room for the 200 ms limit plus the 100 ms grace, yet is far below
  // the 30 seconds of an undisturbed `sleep`.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RunSubprocessHandler, UsesTheLaunchersStreamsAndEnvironmentChoices) {
  const auto run = defaultRunSubprocessWithStreams(std::nullopt);
  {
    ::vantle::testing::CaptureFd out(1);
    auto r = request({"sh", "-c", "echo to-out; echo to-err >&2"});
    // Only descriptor 1 is captured, so the error line can appear in the text only through the
    // merge.
    r.config.mergeErrIntoOut = true;
    EXPECT_EQ(run(r).exitCode, 0);
    EXPECT_EQ(out.release(), "to-out\nto-err\n");
  }
  {
    ::vantle::testing::CaptureFd out(1);
    // Named by its full path, since the child gets no `PATH`. The program prints its whole
    // environment, so the exact match below also shows that nothing was inherited.
    auto r = request({"/usr/bin/env"});
    r.config.propagateEnv = false;
    r.config.env = {{"ONLY", "1"}};
    EXPECT_EQ(run(r).exitCode, 0);
    EXPECT_EQ(out.release(), "ONLY=1\n");
  }
}

TEST(RunSubprocessHandler, ReplacementStreamsFeedAndCollectTheChild) {
  auto in = std::make_shared<strevo::MemoryInputStream>("abc");
  auto out = std::make_shared<strevo::StringOutputStream>();
  auto err = std::make_shared<strevo::StringOutputStream>();
  const auto run = defaultRunSubprocessWithStreams(Streams{in, out, err});
  // `cat` finishes only at the end of its input, so a return at all shows that the end of `in`
  // reaches the child.
  EXPECT_EQ(run(request({"sh", "-c", "cat; echo e >&2"})).exitCode, 0);
  EXPECT_EQ(out->str(), "abc");
  EXPECT_EQ(err->str(), "e\n");
}

}  // namespace
}  // namespace vantle::launcher::DaemonRpc
