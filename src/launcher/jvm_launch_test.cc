/*
 * Launches real child processes, with a shell script standing in for `java`, and checks what the
 * child received and what is left on disk. The fixture puts the script first on PATH and points
 * the workspace and output directory into one temporary directory. The script writes its arguments
 * and surroundings to the record file, which a test reads after the child has ended. Since the
 * number of JVM options before the main class can vary, the checks count lines from the end of the
 * record.
 */
#include "launcher/process_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/system_properties.h"
#include "fsproc/file_read.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;
using VPL = VantleProcessLauncher;

// A workspace whose JVM is the system `java`, found first on PATH as a
// script that records its arguments, directory and environment and exits
// with $FAKE_JAVA_EXIT.
struct FakeJavaTest : ::testing::Test {
  // Declared first because `record` is built from it, and destroyed last, after `path` has been
  // released.
  ScopedTempDir dir;
  std::string record = dir.file("record");
  std::unique_ptr<ScopedEnv> path;
  LaunchSettings settings;

  void SetUp() override {
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::create_directories(dir.file("ws"));
    // The record holds one line per argument and then four lines for directory, workspace root,
    // executable path and options. The exit code comes from the inherited environment and defaults
    // to 0.
    testing::writeFile(
        dir.file("bin/java"),
        "#!/bin/sh\n{ printf '%s\\n' \"$@\"; echo \"--cwd $PWD\"; "
        "echo \"--root $VANTLE_WORKSPACE_ROOT\"; echo \"--exe $VANTLE_EXECUTABLE_PATH\"; "
        "echo \"--opts $JDK_JAVA_OPTIONS\"; } > " +
            record +
            "\n"
            "echo to-out; echo to-err >&2; exit ${FAKE_JAVA_EXIT:-0}\n");
    ::chmod(dir.file("bin/java").c_str(), 0755);
    // "system" makes the launcher use plain `java` from PATH, which is how the script gets chosen.
    testing::writeFile(dir.file("ws/.vantle-jvm-version"), "system\n");
    // The system directories stay on PATH behind the script's own, for the tools that a script
    // calls.
    path = std::make_unique<ScopedEnv>("PATH", dir.file("bin") + ":/usr/bin:/bin");
    settings.classPath = {fylo::Path("/cp/a.jar")};
    settings.workspace = fylo::Path(dir.file("ws"));
    // This map is what the launcher reads its settings from; the child itself inherits the real
    // process environment plus the computed changes.
    settings.env = {{"JAVA_OPTS", "-Xmx2g"}, {"VANTLE_OUTPUT_DIR", dir.file("o")}};
  }

  std::vector<std::string> recorded() { return fylo::read.lines(fylo::Path(record)); }
};

TEST_F(FakeJavaTest, NoDaemonRunWaitsReturnsTheCodeAndRemovesItsDirectory) {
  const ScopedEnv code("FAKE_JAVA_EXIT", "3");
  const ScopedEnv timeout("VANTLE_SERVER_TIMEOUT_MILLIS", std::nullopt);
  settings.useFileLocks = true;
  EXPECT_EQ(VPL::launchVantleNoDaemon({"--jobs=4", "compile"}, VPL::kNoDaemonMainClass, settings),
            3);
  const std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 13u);
  const std::size_t n = lines.size();
  // With two words the tail is ten lines: main class, run directory, mode, lock flag, the two
  // words and the script's four. The run directory is therefore ninth from the end.
  const std::string runDir = lines[n - 9];
  EXPECT_EQ(lines[n - 10], VPL::kNoDaemonMainClass);
  EXPECT_TRUE(runDir.starts_with(dir.file("o/vantle-no-daemon/"))) << runDir;
  // The random part of the name is eight hexadecimal digits.
  EXPECT_EQ(runDir.size(), dir.file("o/vantle-no-daemon/").size() + 8);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()),
            (std::vector<std::string>{"regular", "true", "--jobs=4", "compile",
                                      "--cwd " + runDir + "/sandbox", "--root " + dir.file("ws"),
                                      "--exe " + VPL::getExecutablePath(), "--opts -Xmx2g"}))
      << "and the class path before: " << lines[n - 11];
  // The run's own directory goes when the child ends, while the parent shared by all such runs
  // stays.
  EXPECT_FALSE(std::filesystem::exists(runDir));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("o/vantle-no-daemon")));
}

TEST_F(FakeJavaTest, SecretPropertiesReachTheChildThroughAnOwnerOnlyFile) {
  // For an argument that starts with "@" this script prints the file's permission bits and
  // contents, since the file is gone once the launch returns; other arguments are recorded
  // unchanged.
  testing::writeFile(dir.file("bin/java"),
                     "#!/bin/sh\nfor a; do case $a in @*) f=${a#@}; printf 'file %s %s\\n' "
                     "\"$(stat -c %a \"$f\")\" "
                     "\"$(cat \"$f\")\";; *) printf '%s\\n' \"$a\";; esac; done > " +
                         record + "\n");
  // The property table is the process's: set it in a child of the test only.
  auto runAndCheck = [&] {
    base::setSystemProperty("http.proxyUser", "pu");
    // A blank, a quote and a backslash exercise the quoting: in the file the value reads s3
    // \"cr\\et inside double quotes.
    base::setSystemProperty("http.proxyPassword", "s3 \"cr\\et");
    VPL::launchVantleNoDaemon({"compile"}, VPL::kNoDaemonMainClass, settings);
    const std::vector<std::string> lines = recorded();
    bool user = false, file = false, leaked = false;
    for (const auto& l : lines) {
      user = user || l == "-Dhttp.proxyUser=pu";
      file = file || l == "file 600 \"-Dhttp.proxyPassword=s3 \\\"cr\\\\et\"";
      // The password may appear in the file's contents alone; on any other line it was visible in
      // the command line.
      leaked = leaked || (l.find("s3") != std::string::npos && !l.starts_with("file "));
    }
    // The checks run in a child process, so the verdict is handed back as its exit code.
    std::exit(user && file && !leaked ? 0 : 1);
  };
  EXPECT_EXIT(runAndCheck(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FakeJavaTest, DaemonStartsInItsDirectoryWithItsOutputInFiles) {
  const fylo::Path daemonDir(dir.file("o/vantle-daemon"));
  std::filesystem::create_directories(daemonDir.toString());
  // Longer than the new output, so a file that was overwritten without being truncated would keep
  // a tail and fail the comparison.
  testing::writeFile(daemonDir.toString() + "/stdout", "an older daemon's output, longer\n");
  settings.mode = constants::OutFolderMode::Bsp;
  fylo::SubProcess daemon = VPL::launchVantleDaemon(daemonDir, settings);
  // The launch returns while the daemon still runs; its files and the record are complete only
  // after this wait.
  daemon.waitFor(-1);
  EXPECT_EQ(testing::readFile(daemonDir.toString() + "/stdout"), "to-out\n");
  EXPECT_EQ(testing::readFile(daemonDir.toString() + "/stderr"), "to-err\n");
  const std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 8u);
  // No words follow the lock flag here, so the six lines before the script's four run from "-cp"
  // to "false".
  EXPECT_EQ(std::vector<std::string>(lines.end() - 10, lines.end() - 4),
            (std::vector<std::string>{"-cp", "/cp/a.jar", VPL::kDaemonMainClass,
                                      daemonDir.toString(), "bsp", "false"}));
  EXPECT_EQ(lines[lines.size() - 4], "--cwd " + daemonDir.toString() + "/sandbox");
}

TEST_F(FakeJavaTest, AJavaThatCannotStartLeavesTheRunDirectory) {
  // Released before the new value is built: a plain assignment would destroy the old object last,
  // and its restoring of PATH would undo the new setting.
  path.reset();
  path = std::make_unique<ScopedEnv>("PATH", dir.file("nowhere"));
  // The start itself throws, before the launcher reaches the wait whose failure path removes the
  // run directory.
  EXPECT_THROW(VPL::launchVantleNoDaemon({}, VPL::kBspMainClass, settings), base::IOException);
  // Exactly one entry remains: the directory prepared for the run that did not start.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("o/vantle-no-daemon")),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace vantle::launcher
