#include "daemonclient/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "daemonclient/locks.h"
#include "daemonclient/test_children.h"
#include "testsupport/test_support.h"

namespace vantle::client::lock {
namespace {

using client::testing::Child;
using client::testing::holdLock;
using vantle::testing::ScopedTempDir;

TEST(FileLock, ForDirectoryCreatesBothFilesEmptyOnlyForTheFileKind) {
  ScopedTempDir dir;
  {
    Locks pids = Locks::forDirectory(dir.path(), false);
    struct stat st {};
    EXPECT_NE(::stat(dir.file("launcherLock").c_str(), &st), 0);
  }
  Locks files = Locks::forDirectory(dir.path(), true);
  EXPECT_EQ(vantle::testing::readFile(dir.file("launcherLock")), "");
  EXPECT_EQ(vantle::testing::readFile(dir.file("daemonLock")), "");
  EXPECT_EQ(files.launcherLock().toString(), "FileLock{@" + toHex(files.launcherLock().identity()) +
                                                 ", path='" + dir.file("launcherLock") + "'}");
  EXPECT_NE(files.launcherLock().identity(), files.daemonLock().identity());
}

TEST(FileLock, AnotherProcessHoldingTheLockIsSeenAndWaitedFor) {
  ScopedTempDir dir;
  FileLock lock(dir.file("daemonLock"));
  EXPECT_TRUE(lock.probe());
  EXPECT_TRUE(lock.probe()) << "a probe leaves the lock free";

  Child holder = holdLock("file", dir.file("daemonLock"));
  EXPECT_FALSE(lock.probe());
  EXPECT_FALSE(lock.tryLock()->isLocked());
  holder.finish();
  auto held = lock.lock();
  // And the reverse: while this process holds it, another cannot take it.
  Child other("try-lock", {"file", dir.file("daemonLock")});
  EXPECT_EQ(other.readLine(), "0");
  other.finish();
  held->release();
  held->release();  // harmless
  Child third("try-lock", {"file", dir.file("daemonLock")});
  EXPECT_EQ(third.readLine(), "1");
}

TEST(FileLock, ASecondLockOfTheSameFileInOneProcessIsRefusedNotAwaited) {
  ScopedTempDir dir;
  FileLock first(dir.file("launcherLock"));
  FileLock second(dir.file("launcherLock"));
  auto held = first.lock();
  EXPECT_FALSE(second.tryLock()->isLocked());
  EXPECT_FALSE(second.probe());
  EXPECT_FALSE(first.probe());
  EXPECT_EQ(vantle::testing::errorOf([&] { second.lock(); }),
            "java.nio.channels.OverlappingFileLockException");
  held->release();
  EXPECT_TRUE(second.tryLock()->isLocked());
}

TEST(FileLock, ClosingDropsTheLockAndTheNextUseOpensTheFileAgain) {
  ScopedTempDir dir;
  FileLock lock(dir.file("daemonLock"));
  auto held = lock.lock();
  lock.remove();
  Child other("try-lock", {"file", dir.file("daemonLock")});
  EXPECT_EQ(other.readLine(), "1");
  other.finish();
  EXPECT_EQ(vantle::testing::errorOf([&] { held->release(); }),
            "java.nio.channels.ClosedChannelException");
  auto again = lock.lock();
  EXPECT_FALSE(FileLock(dir.file("daemonLock")).probe());
  again->release();
}

// A daemon makes one attempt at its lock while the launcher that started it
// probes in a loop: no probe may make that attempt fail.
TEST(FileLock, AProbeNeverTakesTheLockFromAnotherAttempt) {
  ScopedTempDir dir;
  FileLock lock(dir.file("daemonLock"));
  std::atomic<bool> done{false};
  int refused = 0;
  std::thread daemon([&] {
    const int fd = ::open(dir.file("daemonLock").c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    for (int i = 0; i < 20000; ++i) {
      fl.l_type = F_WRLCK;
      if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ++refused;
        continue;
      }
      fl.l_type = F_UNLCK;
      ::fcntl(fd, F_OFD_SETLK, &fl);
    }
    ::close(fd);
    done = true;
  });
  while (!done) (void)lock.probe();
  daemon.join();
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(lock.probe());
}

TEST(FileLock, AFileThatCannotBeOpenedFailsWithItsFileError) {
  ScopedTempDir dir;
  EXPECT_EQ(vantle::testing::errorOf([&] { Locks::files(dir.file("missing")); }),
            "java.nio.file.NoSuchFileException: " + dir.file("missing/launcherLock"));
}

}  // namespace
}  // namespace vantle::client::lock
