/*
 * Runs the descriptor streams against a real pipe and the in-memory ones without the kernel,
 * checking counts, content and end of stream.
 */
#include "fsproc/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/error.h"

namespace strevo {
namespace {

TEST(Stream, PipeRoundTripWithAvailable) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  FdInputStream in{fylo::Fd(fds[0])};
  FdOutputStream out{fylo::Fd(fds[1])};
  out.write(std::string_view("hello"));
  EXPECT_EQ(in.available(), 5u);
  std::uint8_t buf[16];
  EXPECT_EQ(in.read(buf, sizeof buf), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
  // The pipe's only write end must go first: with it open and the pipe empty, the next read would
  // block instead of returning 0.
  out.close();
  EXPECT_EQ(in.read(buf, sizeof buf), 0u) << "end of stream after the writer closed";
  EXPECT_THROW(out.write(std::string_view("x")), vantle::base::IOException);
}

TEST(Stream, MemoryAndString) {
  MemoryInputStream in("abc");
  std::uint8_t buf[2];
  EXPECT_EQ(in.available(), 3u);
  EXPECT_EQ(in.read(buf, 2), 2u);
  // A short read is not yet the end; only the 0 after it is.
  EXPECT_EQ(in.read(buf, 2), 1u);
  EXPECT_EQ(in.read(buf, 2), 0u);
  StringOutputStream out;
  out.write(std::string_view("x"));
  out.write(std::string_view("yz"));
  EXPECT_EQ(out.str(), "xyz");
}

}  // namespace
}  // namespace strevo
