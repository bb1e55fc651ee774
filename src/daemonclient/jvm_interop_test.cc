// The locks of this process against a JVM's: a FileChannel lock and the file
// lock exclude each other both ways, and the PID lock content that a JVM
// writes (its own start time as it reports it) is judged live here.
#include <gtest/gtest.h>

#include "daemonclient/file_lock.h"
#include "daemonclient/pid_lock.h"
#include "daemonclient/test_children.h"
#include "fsproc/process_handle.h"
#include "testsupport/test_support.h"

namespace vantle::client::lock {
namespace {

using client::testing::Child;
using vantle::testing::ScopedTempDir;

// Each test pits a lock object of this process against a Java process working on the same path in
// a fresh temporary directory.
class JvmInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    jar_ = client::testing::testDaemonJar();
    // Skipping in SetUp also keeps the test body from running, so no test starts Java with an
    // empty class path.
    if (jar_.empty()) GTEST_SKIP() << "no test daemon jar in this build";
  }
  Child lockTool(const std::vector<std::string>& args) const {
    std::vector<std::string> command{"java", "-cp", jar_, "vantle.daemon.LockTool"};
    command.insert(command.end(), args.begin(), args.end());
    return Child(command);
  }
  std::string probeFromJvm(const std::string& kind, const std::string& path) const {
    // The probe runs in a second process, and its first output line is the verdict: "held" or
    // "free".
    Child tool = lockTool({"probe", kind, path});
    return tool.readLine();
  }

  std::string jar_;
  ScopedTempDir dir_;
};

TEST_F(JvmInterop, FileLocksExcludeEachOtherBothWays) {
  const std::string path = dir_.file("daemonLock");
  FileLock lock(path);
  {
    Child holder = lockTool({"hold", "file", path});
    // Waiting for this line matters: before it the tool may not have the lock yet, and the checks
    // below would race with it.
    ASSERT_EQ(holder.readLine(), "locked");
    EXPECT_FALSE(lock.probe());
    // A failed attempt still yields a handle, so isLocked tells the outcome, not a null test.
    EXPECT_FALSE(lock.tryLock()->isLocked());
    holder.finish();
  }
  EXPECT_TRUE(lock.probe());
  auto held = lock.lock();
  EXPECT_EQ(probeFromJvm("file", path), "held");
  held->release();
  EXPECT_EQ(probeFromJvm("file", path), "free");
}

TEST_F(JvmInterop, PidLocksOfEitherSideAreJudgedLive) {
  const std::string path = dir_.file("daemonLock");
  PidLock lock{fylo::Path(path)};
  {
    Child holder = lockTool({"hold", "pid", path});
    ASSERT_EQ(holder.readLine(), "locked");
    const std::optional<PidLock::LockInfo> info = lock.readLockInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pid, holder.pid());
    // The times must agree to the millisecond, since liveHolder treats any difference as a reused
    // process id and the lock as stale.
    EXPECT_EQ(fylo::ProcessHandle::of(info->pid)->startInstantMs(), info->timestamp);
    EXPECT_FALSE(lock.probe());
    EXPECT_FALSE(lock.tryLock()->isLocked());
    holder.finish();
  }
  auto held = lock.tryLock();
  ASSERT_TRUE(held->isLocked());
  EXPECT_EQ(probeFromJvm("pid", path), "held");
  // Release deletes the file only while it still holds this process's content, so "free" below
  // also shows that the JVM's probe left it unchanged.
  held->release();
  EXPECT_EQ(probeFromJvm("pid", path), "free");
}

}  // namespace
}  // namespace vantle::client::lock
