/*
 * Runs the launcher's whole path in this process, with a shell script in place of the JVM and a
 * string stream in place of standard error. The script records its arguments and exits with a code
 * chosen by the test, so a test can see both what was launched and that the code came back. A
 * seeded class path memo keeps ordinary runs from resolving anything. The daemon road is tested
 * apart, by calling `runViaDaemon` with a function that stands in for one run on the daemon.
 */
#include "launcher/vantle_launcher_main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/error.h"
#include "fsproc/stream.h"
#include "launcher/config/build_info.h"
#include "launcher/exit_code.h"
#include "launcher/launcher_log.h"
#include "launcher/memo.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;
using Main = VantleLauncherMain;
using Strings = std::vector<std::string>;

// A workspace whose class-path memo is seeded and whose JVM is a `java`
// script first on PATH that prints its main class and words and exits with
// the code of its last word "exit=N".
struct MainTest : ::testing::Test {
  ScopedTempDir dir;
  std::string ws = dir.file("ws");
  std::shared_ptr<strevo::StringOutputStream> err = std::make_shared<strevo::StringOutputStream>();
  // Only the error stream is given, as the launcher writes its own messages to no other.
  std::optional<DaemonRpc::Streams> streams = DaemonRpc::Streams{nullptr, nullptr, err};
  // Held by pointer because PATH is changed only in `SetUp`, once the script exists; it is
  // restored when the fixture goes.
  std::unique_ptr<ScopedEnv> path;
  // The environment handed to `main0`. It is separate from that of the process, which some steps
  // read directly, so PATH is set in both.
  Main::Env env;

  void SetUp() override {
    std::filesystem::create_directories(ws);
    std::filesystem::create_directories(dir.file("bin"));
    // The loop looks at each argument and keeps the number after `exit=`, so the last such word
    // wins and none means 0. The arguments are recorded on one line, joined by blanks, which is
    // the form the tests compare.
    testing::writeFile(
        dir.file("bin/java"),
        "#!/bin/sh\ncode=0\nfor a; do case $a in exit=*) code=${a#exit=};; esac; done\n"
        "echo \"$@\" > " +
            dir.file("args") + "\nexit $code\n");
    ::chmod(dir.file("bin/java").c_str(), 0755);
    // `system` asks for the `java` found on PATH, so no JDK is provisioned and the script is what
    // runs.
    testing::writeFile(ws + "/.vantle-jvm-version", "system\n");
    path = std::make_unique<ScopedEnv>("PATH", dir.file("bin") + ":/usr/bin:/bin");
    // Memos lie under the output directory resolved against the process's
    // working directory, which is not the workspace here.
    env = {{"PATH", dir.file("bin") + ":/usr/bin:/bin"}, {"VANTLE_OUTPUT_DIR", ws + "/out"}};
    seedClassPath("out");
  }
  // The key ends in ` |`, so the memo is a hit only while COURSIER_REPOSITORIES is unset and the
  // workspace configures no repositories. A test that changes either gets a miss.
  void seedClassPath(const std::string& outDir) {
    writeFileAtomically(cacheDir(ws + "/" + outDir) / kClassPathMemo,
                        "[\"" + std::string(constants::BuildInfo::vantleVersion) + " |\",[]]");
  }
  std::int32_t run(const Strings& args) { return Main::main0(args, streams, env, fylo::Path(ws)); }
  std::string childArgs() { return testing::readFile(dir.file("args")); }
};

// Had the script run, the code would be 3, and had the flags been looked at, `--bsp` would have
// printed its notice. The variable's empty value shows that its presence is enough.
TEST_F(MainTest, TestExitTouchesNothing) {
  std::filesystem::remove_all(ws + "/out");
  env["VANTLE_TEST_EXIT_AFTER_BSP_CHECK"] = "";
  EXPECT_EQ(run({"--bsp", "exit=3"}), 0);
  EXPECT_EQ(err->str(), "");
  EXPECT_FALSE(std::filesystem::exists(ws + "/out"));
}

TEST_F(MainTest, NoDaemonModes) {
  testing::writeFile(ws + "/.vantle-opts", "--jobs=4\n");
  const ScopedEnv timeout("VANTLE_SERVER_TIMEOUT_MILLIS", std::nullopt);
  for (const char* flag : {"--no-daemon", "--interactive", "--no-server"}) {
    EXPECT_EQ(run({flag, "compile", "exit=3"}), 3) << flag << err->str();
    const std::string args = childArgs();
    // The blank in front shows that the main class is a word of its own, and the slash at the end
    // that the one-off JVM gets a directory below `vantle-no-daemon`.
    EXPECT_NE(args.find(" vantle.daemon.VantleNoDaemonMain " + ws + "/out/vantle-no-daemon/"),
              std::string::npos)
        << args;
    // The tail pins the order: the output mode, `false`, the options from `.vantle-opts`, then the
    // command line unchanged, with the flag that chose this road still in it.
    EXPECT_TRUE(
        args.ends_with(" regular false --jobs=4 " + std::string(flag) + " compile exit=3\n"))
        << args;
  }
  EXPECT_EQ(err->str(), "");
}

TEST_F(MainTest, BspWithADedicatedOutputDirRunsWithoutDaemon) {
  // A relative directory is resolved against the workspace for the child, while the notice shows
  // it as it was given. The class path memo is seeded only under `out`, so the run also depends on
  // the regular directory being used for it.
  env["VANTLE_BSP_OUTPUT_DIR"] = "bsp-out";
  EXPECT_EQ(run({"--bsp", "exit=0"}), 0);
  EXPECT_NE(childArgs().find(" vantle.daemon.VantleBspMain " + ws + "/bsp-out/vantle-no-daemon/"),
            std::string::npos);
  EXPECT_TRUE(childArgs().ends_with(" bsp false --bsp exit=0\n")) << childArgs();
  EXPECT_EQ(err->str(), Main::bspInfoMessage("bsp-out", ws + "/out") + "\n");
  // The same text as the regular directory: the sharing notice, yet the
  // override still means no daemon.
  err->take();
  env["VANTLE_BSP_OUTPUT_DIR"] = ws + "/out";
  EXPECT_EQ(run({"--bsp", "exit=4"}), 4);
  EXPECT_NE(childArgs().find(" vantle.daemon.VantleBspMain "), std::string::npos);
  EXPECT_EQ(err->str(), Main::bspInfoMessage(ws + "/out", ws + "/out") + "\n");
  // --bsp-install alone: BSP mode, no notice.
  err->take();
  env.erase("VANTLE_BSP_OUTPUT_DIR");
  // With no dedicated directory, `--no-daemon` is what keeps this run off the daemon.
  EXPECT_EQ(run({"--bsp-install", "--no-daemon", "exit=5"}), 5);
  EXPECT_EQ(err->str(), "");
}

// The wording is spelled out here because the fixture tests compare with `bspInfoMessage` itself
// and would follow any change of it.
TEST(BspInfoMessage, BothTexts) {
  EXPECT_EQ(Main::bspInfoMessage("out", "out"),
            "Vantle is running in BSP mode, sharing the regular 'out' output directory and "
            "daemon/task caches with CLI builds. Set `vantle-separate-bsp-output-dir: true` in the "
            "root build header or 'VANTLE_BSP_OUTPUT_DIR' to use a dedicated BSP output directory "
            "instead.");
  EXPECT_EQ(
      Main::bspInfoMessage(".bsp/out", "out"),
      "Vantle is running in BSP mode, using the dedicated output directory '.bsp/out'. Remove "
      "`vantle-separate-bsp-output-dir: true` from the root build header or unset "
      "'VANTLE_BSP_OUTPUT_DIR' to share the regular 'out' output directory and daemon/task "
      "caches with CLI builds.");
}

TEST_F(MainTest, AResolutionFailureGoesToTheLogAndStandardError) {
  // Takes the seeded memo away, so the class path has to be resolved and the resolution fails.
  std::filesystem::remove_all(ws + "/out");
  // Only an empty local repository: nothing is downloaded.
  const ScopedEnv repos("COURSIER_REPOSITORIES", "file:" + dir.file("empty"));
  const ScopedEnv cache("COURSIER_CACHE", dir.file("cache"));
  EXPECT_EQ(run({"--no-daemon"}), 1);
  EXPECT_NE(err->str().find(
                "java.lang.RuntimeException: coursier.error.ResolutionError$CantDownloadModule: "
                "Error downloading com.orvedal:vantle-runner-daemon_3:"),
            std::string::npos)
      << err->str();
  // The output directory was given as an absolute path, yet the message names the log relative to
  // the workspace.
  EXPECT_TRUE(
      err->str().ends_with("Vantle launcher failed. See out/vantle-launcher/log for details.\n"))
      << err->str();
  EXPECT_TRUE(std::filesystem::exists(ws + "/out/vantle-launcher/log"));
}

TEST_F(MainTest, AnUnexpectedFailureGoesToTheLogAndStandardError) {
  const ScopedEnv unset("MAIN_TEST_MISSING", std::nullopt);
  // Reading the repositories is the first guarded step, so this fails before the class path is
  // looked up; no memo is needed in the directories tried below.
  testing::writeFile(ws + "/.vantle-repositories", "${MAIN_TEST_MISSING}\n");
  const std::string trace =
      "java.lang.IllegalArgumentException: Cannot interpolate missing env var "
      "'MAIN_TEST_MISSING'\n";
  const struct {
    const char* outputDir;  // VANTLE_OUTPUT_DIR, or nullptr
    const char* shown;
  } cases[] = {
      {nullptr, "out/vantle-launcher/log"},
      {"../elsewhere", "../elsewhere/vantle-launcher/log"},
  };
  for (const auto& c : cases) {
    err->take();
    if (c.outputDir) {
      env["VANTLE_OUTPUT_DIR"] = c.outputDir;
    } else {
      env.erase("VANTLE_OUTPUT_DIR");
    }
    EXPECT_EQ(run({"compile"}), 1);
    EXPECT_EQ(err->str(), trace + "Vantle launcher failed. See " + c.shown + " for details.\n");
    const std::string log = testing::readFile(ws + "/" + c.shown);
    // The first 20 characters go unchecked. After them come a blank, the trace with its own line
    // feed, and the line feed that ends the entry. Comparing the whole rest also shows that the
    // file holds this one entry and nothing more.
    EXPECT_EQ(log.substr(20), " " + trace + "\n") << log;
  }
}

TEST_F(MainTest, AFailedLogWritePrintsTheOriginalFailureFirst) {
  const ScopedEnv unset("MAIN_TEST_MISSING", std::nullopt);
  testing::writeFile(ws + "/.vantle-repositories", "${MAIN_TEST_MISSING}\n");
  // A plain file stands where the output directory should be, so the log cannot be written below
  // it.
  env["VANTLE_OUTPUT_DIR"] = "not-a-dir";
  testing::writeFile(ws + "/not-a-dir", "");
  EXPECT_THROW(run({"compile"}), base::IOException);
  // Only the trace is there: the line pointing to the log is left out when the log could not be
  // written.
  EXPECT_EQ(err->str(),
            "java.lang.IllegalArgumentException: Cannot interpolate missing env var "
            "'MAIN_TEST_MISSING'\n");
}

// The unclosed bracket makes the header unreadable. `main0` lets this failure through and prints
// nothing, and since the log is opened only after the layout is resolved, there is no log
// directory either.
TEST_F(MainTest, UnguardedStepsPassTheirFailures) {
  // The header is read for the BSP override before the guarded steps.
  testing::writeFile(ws + "/build.vantle.yaml", "vantle-separate-bsp-output-dir: [\n");
  EXPECT_ANY_THROW(run({"--bsp"}));
  EXPECT_EQ(err->str(), "");
  EXPECT_FALSE(std::filesystem::exists(ws + "/out/vantle-launcher"));
}

// The daemon road with the run replaced: what the run is given, and reruns.
struct DaemonRoadTest : MainTest {
  // The answers of the successive runs; the last one repeats when there are more runs than
  // entries.
  std::vector<std::int32_t> codes;
  std::vector<const VantleServerLauncher*> seen;
  int runs = 0;

  std::int32_t road(const Main::DaemonRoad& values) {
    return Main::runViaDaemon(
        values, ErrorOutput(streams), [](std::string_view) {},
        [this](const VantleServerLauncher& l, const fylo::Path& daemonDir,
               const std::optional<fylo::Path>& javaHome, const base::LogSink&) {
          // The values name just `out`, so this path shows that the road resolves it against the
          // workspace.
          EXPECT_EQ(daemonDir.toString(), ws + "/out/vantle-daemon");
          // The sandbox must be there before the first run, not merely after the road has ended.
          EXPECT_TRUE(std::filesystem::is_directory(daemonDir.toString() + "/sandbox"));
          EXPECT_EQ(javaHome, std::nullopt);
          EXPECT_EQ(l.args, (Strings{"w1", "w2"}));
          // The options from the workspace's file come before those of JAVA_OPTS.
          EXPECT_EQ(l.jvmOpts, (Strings{"-Dj=1", "-Xmx1g"}));
          EXPECT_EQ(l.vantleRepositories, Strings{"r"});
          EXPECT_TRUE(l.useFileLocks);
          EXPECT_TRUE(static_cast<bool>(l.initServerFactory));
          // For {101, 101, 256} the index goes 0, 1, 2; for {101} it stays 0, so the daemon asks
          // for a rerun each time.
          const std::int32_t code = codes[std::min<std::size_t>(runs, codes.size() - 1)];
          ++runs;
          return code;
        });
  }
  Main::DaemonRoad values() {
    testing::writeFile(ws + "/.vantle-jvm-opts", "-Dj=1\n");
    return Main::DaemonRoad{.words = {"w1", "w2"},
                            .mode = constants::OutFolderMode::Regular,
                            .outDir = "out",
                            .classPath = {},
                            .useFileLocks = true,
                            .workspace = fylo::Path(ws),
                            .effectiveEnv = {{"JAVA_OPTS", "-Xmx1g"}},
                            .repositories = {"r"}};
  }
};

TEST_F(DaemonRoadTest, RerunsWhileTheDaemonAsks) {
  // `SetUp` has already created this directory for the memo. Removing it makes the road create the
  // daemon directory itself, so the permissions checked at the end are its own work.
  std::filesystem::remove_all(ws + "/out");
  const struct {
    std::vector<std::int32_t> codes;
    int runs;
    std::int32_t result;
    const char* message;
  } cases[] = {
      {{0}, 1, 0, ""},
      {{101, 0}, 2, 0, ""},
      {{101, 101, 256}, 3, 256, ""},
      {{101}, 11, 101, "Max launcher retries exceeded (10), exiting\n"},
  };
  // {101} gives 11 runs, the first and its 10 reruns, and is the one case with a message. In {101,
  // 101, 256} the 256 comes back whole, as the road does not reduce it to a process status.
  for (const auto& c : cases) {
    codes = c.codes;
    runs = 0;
    err->take();
    EXPECT_EQ(road(values()), c.result);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(err->str(), c.message);
  }
  struct stat st {};
  ASSERT_EQ(::stat((ws + "/out/vantle-daemon").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The road hands the log's flush to each run as the hook of its waits, and
// flushes before its message of too many reruns.
TEST_F(DaemonRoadTest, EachRunFlushesTheLogThroughItsHook) {
  const std::string file = ws + "/out/vantle-launcher/log";
  const LauncherLog log(LauncherLog::fileOf("out", fylo::Path(ws)), base::Clock::system(),
                        LauncherLog::Writes::Held);
  Main::DaemonRoad road = values();
  road.flushLog = log.flusher();
  // Writes a first line so that the log file exists when the first run reads its size.
  log.log("before the road");
  log.flush();
  runs = 0;
  std::size_t sizeAtLastRun = 0;
  const auto runOnce = [&](const VantleServerLauncher& l, const fylo::Path&,
                           const std::optional<fylo::Path>&, const base::LogSink& sink) {
    // The size stays the same after a line is logged and grows once the hook is called, so it is
    // the hook that writes the held lines.
    const std::size_t before = testing::readFile(file).size();
    sink("run " + std::to_string(++runs));
    EXPECT_EQ(testing::readFile(file).size(), before) << "held until a wait";
    EXPECT_TRUE(static_cast<bool>(l.beforeWait));
    if (l.beforeWait) l.beforeWait();
    sizeAtLastRun = testing::readFile(file).size();
    EXPECT_GT(sizeAtLastRun, before);
    // Logged after the hook, so it stays held until the next run's hook; after the eleventh run
    // there is no such hook left.
    sink("after the wait");
    return kServerExitPleaseRetry;
  };
  EXPECT_EQ(Main::runViaDaemon(road, ErrorOutput(streams), log.sink(), runOnce),
            kServerExitPleaseRetry);
  EXPECT_EQ(runs, 11);
  const std::string text = testing::readFile(file);
  // The last run's closing line can have reached the file only through the flush that precedes the
  // message of too many reruns, as this test does not flush after the road.
  EXPECT_GT(text.size(), sizeAtLastRun) << "the last line before the message";
  // 15 is the length of the expected ending, 14 characters and the line feed.
  EXPECT_EQ(text.substr(text.size() - 15), "after the wait\n");
}

}  // namespace
}  // namespace vantle::launcher
