#include "fsproc/pipe_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/error.h"

namespace fylo {
namespace {

struct PipeEnds {
  int read = -1;
  int write = -1;
  PipeEnds() {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    read = p[0];
    write = p[1];
  }
};

// Everything `in` delivers until the end of the stream, read `chunk` bytes
// at a time.
std::string drain(strevo::InputStream& in, std::size_t chunk = 4096) {
  std::string got;
  std::uint8_t buf[4096];
  for (std::size_t n; (n = in.read(buf, chunk)) > 0;) {
    got.append(reinterpret_cast<const char*>(buf), n);
  }
  return got;
}

TEST(PipeStream, CancelDeliversWhatThePipeHeldThenEnds) {
  // Bytes written before the cancel still arrive; a reader waiting on an
  // empty pipe whose writer stays open ends at the cancel.
  const PipeEnds p;
  auto cancel = std::make_shared<StreamCancel>();
  PipeInputStream in(Fd(p.read), cancel);
  ASSERT_EQ(::write(p.write, "abc", 3), 3);
  cancel->cancel();
  EXPECT_EQ(drain(in), "abc");
  EXPECT_EQ(::write(p.write, "later", 5), 5);
  std::uint8_t b;
  EXPECT_EQ(in.read(&b, 1), 0u);

  PipeOutputStream out(Fd(p.write), cancel);
  try {
    out.write("x");
    ADD_FAILURE() << "no failure";
  } catch (const vantle::base::IOException& e) {
    EXPECT_EQ(e.toString(), "java.io.IOException: Stream closed");
  }
}

TEST(PipeStream, CancelEndsTheStreamWhileAWriterKeepsThePipeFull) {
  const PipeEnds p;
  const int capacity = ::fcntl(p.write, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::atomic<bool> full{false};
  std::thread writer([&] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const std::string block(4096, 'y');
    for (std::size_t written = 0;;) {
      const ssize_t n = ::write(p.write, block.data(), block.size());
      if (n <= 0) break;  // the reader is gone
      written += static_cast<std::size_t>(n);
      if (written >= static_cast<std::size_t>(capacity)) full = true;
    }
    ::close(p.write);
  });
  {
    auto cancel = std::make_shared<StreamCancel>();
    PipeInputStream in(Fd(p.read), cancel);
    while (!full) std::this_thread::yield();
    cancel->cancel();
    // Small reads: the writer refills the pipe faster than it empties.
    EXPECT_LE(drain(in, 16).size(), static_cast<std::size_t>(capacity));
  }  // closing the read end stops the writer
  writer.join();
}

}  // namespace
}  // namespace fylo
