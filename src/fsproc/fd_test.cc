/*
 * Exercises the descriptor owner and the read, write and poll loops on real pipes. Each test makes
 * a fresh pipe, hands its ends to owners or closes them by hand, and then asks the kernel whether
 * a number is still open. The failure tests provoke real errno values and check both the message
 * and the code recovered from the cause chain.
 */
#include "fsproc/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/error.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

// F_GETFD changes nothing and fails for a number that is not open, which makes it a harmless
// probe.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Holds bare numbers and has no destructor, so each test must see to the closing of both ends. The
// numbers stay readable after an owner has closed them, which is what the checks rely on.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
};

TEST(Fd, OwnedIsClosedOnceBorrowedNever) {
  const Pipe p;
  {
    const Fd owner(p.read);
    const Fd borrowed = Fd::borrow(p.write);
    EXPECT_TRUE(owner.owned());
    EXPECT_FALSE(borrowed.owned());
    EXPECT_TRUE(borrowed.valid());
  }
  EXPECT_FALSE(isOpen(p.read)) << "the owner closes";
  EXPECT_TRUE(isOpen(p.write)) << "a borrowed descriptor stays open";
  ::close(p.write);
}

TEST(Fd, MoveAssignCloseAndRelease) {
  const Pipe p;
  Fd a(p.read);
  Fd b(std::move(a));
  EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(b.get(), p.read);
  // The temporary gives up the write end when it is moved from, so its destructor does not close
  // what b now holds.
  b = Fd(p.write);
  EXPECT_FALSE(isOpen(p.read)) << "assignment closes what it replaces";
  const int raw = b.release();
  EXPECT_EQ(raw, p.write);
  EXPECT_FALSE(b.valid());
  EXPECT_FALSE(b.owned());
  EXPECT_TRUE(isOpen(raw));
  Fd c(raw);
  c.close();
  EXPECT_FALSE(isOpen(raw));
  EXPECT_FALSE(c.valid());
  c.close();  // closing an empty owner does nothing
  EXPECT_EQ(Fd().get(), -1);
}

TEST(Fd, CloseFailureKeepsItsErrno) {
  const Pipe p;
  // The descriptor is closed behind the owner's back, so the owner's own close gets EBADF.
  Fd f(p.read);
  ::close(p.read);
  try {
    f.close();
    FAIL() << "no error";
  } catch (const vantle::base::IOException& e) {
    EXPECT_EQ(e.toString(), "java.io.IOException: close failed: Bad file descriptor");
    EXPECT_EQ(ioErrno(e), EBADF);
  }
  EXPECT_FALSE(f.valid()) << "empty even when closing failed";
  ::close(p.write);
}

TEST(Fd, ReadWriteAvailableAndWait) {
  const Pipe p;
  const Fd r(p.read);
  Fd w(p.write);
  // A limit of 0 polls without blocking: the pipe is empty and its writer is still open, so
  // nothing is ready.
  EXPECT_FALSE(waitReadable(r.get(), 0));
  EXPECT_EQ(bytesAvailable(r.get()), 0u);
  writeAll(w.get(), "hello", 5);
  EXPECT_TRUE(waitReadable(r.get(), -1));
  EXPECT_EQ(bytesAvailable(r.get()), 5u);
  char buf[16];
  EXPECT_EQ(readSome(r.get(), buf, sizeof buf), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // Closing the last write end makes poll report a hang-up and, with the five bytes already
  // consumed, read return 0.
  w.close();
  EXPECT_TRUE(waitReadable(r.get(), 1000)) << "a hang-up counts as readable";
  EXPECT_EQ(readSome(r.get(), buf, sizeof buf), 0u) << "end of input";
}

TEST(Fd, FailuresTellTheirErrnoApart) {
  const Pipe p;
  Fd w(p.write);
  ::close(p.read);
  struct sigaction ignore {};
  struct sigaction old {};
  // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test process
  // before write could return EPIPE. The old handling is put back after both writes.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  // The first write yields only the text; the second is caught here so that the exception object
  // itself can be asked for its errno.
  const std::string text = vantle::testing::errorOf([&] { writeAll(w.get(), "x", 1); });
  try {
    writeAll(w.get(), "x", 1);
  } catch (const std::exception& e) {
    EXPECT_EQ(ioErrno(e), EPIPE);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(text, "java.io.IOException: write failed: Broken pipe");

  const std::string readText = vantle::testing::errorOf([] {
    char c;
    readSome(-1, &c, 1);
  });
  EXPECT_EQ(readText, "java.io.IOException: read failed: Bad file descriptor");
  // A cause further down the chain is found; an error without one has none.
  const vantle::base::IOException outer(
      "wrapped", std::make_exception_ptr(vantle::base::IOException(
                     "inner", std::make_exception_ptr(
                                  std::system_error(ECONNRESET, std::generic_category())))));
  // The lookup passes through two IOExceptions before it reaches the system_error.
  EXPECT_EQ(ioErrno(outer), ECONNRESET);
  EXPECT_EQ(ioErrno(vantle::base::IOException("plain")), std::nullopt);
}

}  // namespace
}  // namespace fylo
