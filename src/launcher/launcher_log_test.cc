/*
 * Checks the launcher log from its time stamps to the bytes and permission bits it leaves on disk.
 * The file tests build a log below a fresh temporary directory and mostly drive it with a fake
 * clock, so whole lines can be compared exactly. Reading the file back by path also shows when
 * held lines arrive and that earlier content survives.
 */
#include "launcher/launcher_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "testsupport/fake_clock.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::permissionsOf;
using testing::ScopedTempDir;

// The fraction is dropped downward, not toward zero: -1 ms falls in the last second of 1969, where
// plain integer division would give the epoch.
TEST(FormatLogTime, UtcSecondsWithoutFraction) {
  const struct {
    std::int64_t millis;
    const char* want;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1714554187999, "2024-05-01T09:03:07Z"},
      {951782400000, "2000-02-29T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLogTime(c.millis), c.want) << c.millis;
}

TEST(LauncherLog, FileOfTheOutputDir) {
  EXPECT_EQ(LauncherLog::fileOf("out", fylo::Path("/w")).toString(), "/w/out/vantle-launcher/log");
  EXPECT_EQ(LauncherLog::fileOf("/o", fylo::Path("/w")).toString(), "/o/vantle-launcher/log");
}

TEST(LauncherLog, AppendsStampedLinesOwnerOnly) {
  ScopedTempDir dir;
  testsupport::FakeClock clock;  // 2023-11-14T22:13:20Z
  const LauncherLog log(LauncherLog::fileOf("out", fylo::Path(dir.path())), clock);
  log.log("first");
  clock.advance(61000);
  // The sink adds its own newline, so a trace that already ends in one leaves an empty line. Only
  // the first line of the text is stamped.
  log.sink()("a trace\n\tat x\n");
  EXPECT_EQ(testing::readFile(log.file().toString()),
            "2023-11-14T22:13:20Z first\n2023-11-14T22:14:21Z a trace\n\tat x\n\n");
  EXPECT_EQ(permissionsOf(log.file().toString()), 0600u);
  EXPECT_EQ(permissionsOf(dir.file("out/vantle-launcher")), 0700u);
}

// The mode given to open and mkdir counts only for what they create, so looser modes already on
// disk have to be changed explicitly.
TEST(LauncherLog, TightensAnExistingLogAndDirectory) {
  ScopedTempDir dir;
  std::filesystem::create_directories(dir.file("out/vantle-launcher"));
  testing::writeFile(dir.file("out/vantle-launcher/log"), "old\n");
  ::chmod(dir.file("out/vantle-launcher").c_str(), 0755);
  ::chmod(dir.file("out/vantle-launcher/log").c_str(), 0644);
  testsupport::FakeClock clock;
  LauncherLog(LauncherLog::fileOf("out", fylo::Path(dir.path())), clock).log("new");
  EXPECT_EQ(testing::readFile(dir.file("out/vantle-launcher/log")),
            "old\n2023-11-14T22:13:20Z new\n");
  EXPECT_EQ(permissionsOf(dir.file("out/vantle-launcher/log")), 0600u);
  EXPECT_EQ(permissionsOf(dir.file("out/vantle-launcher")), 0700u);
}

TEST(LauncherLog, HeldLinesReachTheFileTogetherAtEachFlush) {
  ScopedTempDir dir;
  testsupport::FakeClock clock;
  const std::string file = dir.file("out/vantle-launcher/log");
  std::optional<LauncherLog> log;
  log.emplace(LauncherLog::fileOf("out", fylo::Path(dir.path())), clock, LauncherLog::Writes::Held);
  log->log("one");
  log->sink()("two");
  // Opened on the first line, written at the flush.
  EXPECT_EQ(testing::readFile(file), "");
  log->flusher()();
  EXPECT_EQ(testing::readFile(file), "2023-11-14T22:13:20Z one\n2023-11-14T22:13:20Z two\n");
  log->flush();
  log->log("three");
  // Both lines are 25 bytes long (20 of stamp, a blank, three letters, a newline), so 50 means
  // that neither the empty flush nor the held third line has added to the file.
  EXPECT_EQ(testing::readFile(file).size(), 50u);
  // The last copy writes what is left.
  log.reset();
  EXPECT_EQ(testing::readFile(file).substr(50), "2023-11-14T22:13:20Z three\n");
}

TEST(LauncherLog, WriteFailuresAreThrown) {
  ScopedTempDir dir;
  testing::writeFile(dir.file("out"), "a file where the directory should be");
  const LauncherLog log(LauncherLog::fileOf("out", fylo::Path(dir.path())));
  EXPECT_THROW(log.log("x"), base::IOException);
}

}  // namespace
}  // namespace vantle::launcher
