/*
 * Checks the pid lock through its file, whose text is the holder's process id and start time,
 * joined by a colon. The single-process tests compare that text after the lock is taken, refused
 * and released. Others put child processes in the holder's place, because a file counts as held
 * only while the named process runs with the named start time. The waiting test reads the sleeps
 * from a fake clock, and the last one lets sixteen processes compete.
 */
#include "daemonclient/pid_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "daemonclient/test_children.h"
#include "fsproc/process_handle.h"
#include "testsupport/fake_clock.h"
#include "testsupport/test_support.h"

namespace vantle::client::lock {
namespace {

using client::testing::Child;
using vantle::testing::readFile;
using vantle::testing::ScopedTempDir;
using vantle::testing::writeFile;

std::string ownContent() {
  return std::to_string(::getpid()) + ":" + std::to_string(*fylo::currentStartInstantMs());
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The content of a lock held by `pid` with its true start time.
std::string contentOf(std::int64_t pid) {
  // The handle and its start time are dereferenced as they come, so `pid` must be a process that
  // still runs.
  return std::to_string(pid) + ":" +
         std::to_string(*fylo::ProcessHandle::of(pid)->startInstantMs());
}

TEST(PidLock, ReadsTheHolderFromTheFileText) {
  using Info = PidLock::LockInfo;
  // Blanks are dropped at the ends but not inside a number, fields after the second are ignored,
  // and signs are accepted: "123:456:789" gives {123, 456}. A missing field or a number out of
  // range gives no holder at all, not a partial one.
  const struct {
    const char* text;
    std::optional<Info> want;
  } cases[] = {
      {"123:456", Info{123, 456}},
      {"123:456:789", Info{123, 456}},
      {" 123:456\n", Info{123, 456}},
      {"123:456::", Info{123, 456}},
      {"-5:+7", Info{-5, 7}},
      {"123:", std::nullopt},
      {":456", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"12 3:456", std::nullopt},
      {"99999999999999999999:1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PidLock::parseLockInfo(c.text), c.want) << c.text;
}

TEST(PidLock, TryLockCreatesTheFileAndReleaseRemovesItOnce) {
  ScopedTempDir dir;
  PidLock lock(fylo::Path(dir.file("sub/launcherLock")));
  EXPECT_EQ(lock.toString(), "PidLock{@" + toHex(lock.identity()) + ", path='" +
                                 dir.file("sub/launcherLock") + "'}");
  EXPECT_TRUE(lock.probe());
  // Nothing here made `sub`, so tryLock has to create the directory too. It returns an object even
  // when refused, which is why isLocked() is asked.
  auto held = lock.tryLock();
  ASSERT_TRUE(held->isLocked());
  EXPECT_EQ(readFile(dir.file("sub/launcherLock")), ownContent());
  // Its own file counts as validly held: the lock is not re-entrant.
  EXPECT_FALSE(lock.probe());
  EXPECT_FALSE(lock.tryLock()->isLocked());
  held->release();
  EXPECT_FALSE(exists(dir.file("sub/launcherLock")));
  held->release();
  // Nothing but the lock itself is left in the directory.
  EXPECT_EQ(std::system(("test -z \"$(ls -A " + dir.file("sub") + ")\"").c_str()), 0);
}

TEST(PidLock, StaleAndMalformedFilesAreReplaced) {
  ScopedTempDir dir;
  Child live("listen", {});
  live.readLine();
  const std::string liveStart =
      std::to_string(*fylo::ProcessHandle::of(live.pid())->startInstantMs());
  const char* stale[] = {
      "", "not a number",
      "4194305:1",                                  // above any process id
      "99999999999999999999:99999999999999999999",  // out of range
  };
  std::vector<std::string> cases(std::begin(stale), std::end(stale));
  // A live id alone is not enough: if the child started at 1000, the text says 1001, which names
  // another process of the same id, so the lock is stale.
  cases.push_back(std::to_string(live.pid()) + ":" + std::to_string(std::stoll(liveStart) + 1));
  for (const std::string& content : cases) {
    writeFile(dir.file("daemonLock"), content);
    PidLock lock(fylo::Path(dir.file("daemonLock")));
    EXPECT_TRUE(lock.probe()) << content;
    auto held = lock.tryLock();
    EXPECT_TRUE(held->isLocked()) << content;
    EXPECT_EQ(readFile(dir.file("daemonLock")), ownContent()) << content;
    held->release();
  }
}

TEST(PidLock, ALiveHolderOfAnyUserKeepsTheLock) {
  ScopedTempDir dir;
  std::vector<Child> holders;
  holders.emplace_back("listen", std::vector<std::string>{});
  if (::geteuid() == 0) holders.emplace_back("listen", std::vector<std::string>{"65534"});
  for (Child& holder : holders) {
    holder.readLine();
    writeFile(dir.file("daemonLock"), contentOf(holder.pid()));
    PidLock lock(fylo::Path(dir.file("daemonLock")));
    EXPECT_FALSE(lock.probe());
    EXPECT_FALSE(lock.tryLock()->isLocked());
    EXPECT_EQ(readFile(dir.file("daemonLock")), contentOf(holder.pid()));
  }
}

TEST(PidLock, ReleaseLeavesAFileThatAnotherHolderWroteSince) {
  ScopedTempDir dir;
  PidLock lock(fylo::Path(dir.file("launcherLock")));
  auto held = lock.tryLock();
  ASSERT_TRUE(held->isLocked());
  // Plays a later holder: release may delete the file only while it still has this lock's own
  // text.
  writeFile(dir.file("launcherLock"), "1:2");
  held->release();
  EXPECT_EQ(readFile(dir.file("launcherLock")), "1:2");
}

TEST(PidLock, LockRetriesEveryMillisecondUntilTheHolderLetsGo) {
  ScopedTempDir dir;
  Child holder = client::testing::holdLock("pid", dir.file("launcherLock"));
  testsupport::FakeClock clock;
  PidLock lock(fylo::Path(dir.file("launcherLock")), clock);
  // lock() blocks this thread, so the holder, a separate process, is let go from another thread
  // after 50 ms of real time.
  std::thread finisher([&] {
    ::usleep(50000);
    holder.finish();
  });
  auto held = lock.lock();
  finisher.join();
  EXPECT_EQ(readFile(dir.file("launcherLock")), ownContent());
  // Without this, the loop below would pass with no sleep at all.
  ASSERT_FALSE(clock.sleeps().empty());
  for (std::int64_t ms : clock.sleeps()) EXPECT_EQ(ms, 1);
  held->release();
}

// Many processes after one stale file: exactly one of them gets the lock,
// and the file holds its content.
TEST(PidLock, OfManyRacingProcessesExactlyOneTakesAStaleLock) {
  for (const char* initial :
       {static_cast<const char*>("4194305:1"), static_cast<const char*>(nullptr)}) {
    ScopedTempDir dir;
    if (initial) writeFile(dir.file("daemonLock"), initial);
    // All sixteen are started before any answer is read, so that their attempts can overlap.
    std::vector<Child> racers;
    for (int i = 0; i < 16; ++i) {
      racers.emplace_back("try-lock", std::vector<std::string>{"pid", dir.file("daemonLock")});
    }
    int winners = 0;
    // Stays -1 when nobody wins, which keeps contentOf from being asked about a process that does
    // not exist.
    std::int64_t winner = -1;
    for (Child& racer : racers) {
      if (racer.readLine() == "1") {
        ++winners;
        winner = racer.pid();
      }
    }
    EXPECT_EQ(winners, 1) << (initial ? initial : "no file");
    if (winner > 0) {
      EXPECT_EQ(readFile(dir.file("daemonLock")), contentOf(winner));
    }
  }
}

}  // namespace
}  // namespace vantle::client::lock
