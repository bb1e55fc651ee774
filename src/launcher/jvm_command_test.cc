/*
 * Checks the child JVM's command line and environment without starting a JVM. Temporary workspaces
 * supply the JVM version and options, scoped variables supply the timeout, and each result is
 * compared as a whole, so an extra, missing or reordered item fails. System properties belong to
 * the whole process and outlive the test that sets them, so a test that compares full command
 * lines must allow for those set by others.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/system_properties.h"
#include "launcher/process_launcher.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;
using Strings = std::vector<std::string>;
using VPL = VantleProcessLauncher;

// Writes the two workspace files that the command is built from. The version gets its line feed
// here, while the options text must bring its own line ends, one option per line.
fylo::Path workspaceWith(const ScopedTempDir& dir, const std::string& jvmVersion,
                         const std::string& jvmOpts) {
  testing::writeFile(dir.file(".vantle-jvm-version"), jvmVersion + "\n");
  testing::writeFile(dir.file(".vantle-jvm-opts"), jvmOpts);
  return fylo::Path(dir.path());
}

TEST(VantleLaunchJvmCommand, ItemsInOrder) {
  // A value that is no number shows that the timeout reaches the command line unparsed.
  const ScopedEnv timeout("VANTLE_SERVER_TIMEOUT_MILLIS", "not-a-number");
  base::setSystemProperty("VANTLE_FOO", "bar");
  // Differs from the wanted prefix in case, so it must be absent from the expected list.
  base::setSystemProperty("vantle.foo", "no");
  ScopedTempDir dir;
  // The second option line starts with a blank and holds another: it must arrive as the single
  // argument " -Dsp=a b", neither trimmed nor split.
  const fylo::Path ws = workspaceWith(dir, "system", "-Xss4m\n -Dsp=a b\n");
  const std::vector<fylo::Path> cp{fylo::Path("/r/a.jar"), fylo::Path("/r/b.jar")};
  // JAVA_OPTS is given but expected nowhere in the list, because it travels to the child in
  // JDK_JAVA_OPTIONS instead.
  EXPECT_EQ(
      VPL::vantleLaunchJvmCommand(cp, {{"JAVA_OPTS", "-Xmx2g"}}, ws, {}),
      (Strings{"java", "-DVANTLE_FOO=bar", "-Dvantle.server_timeout=not-a-number",
               "-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8",
               "-Dsun.stderr.encoding=UTF-8", "-Xss4m", " -Dsp=a b", "-cp", "/r/a.jar:/r/b.jar"}));
}

TEST(VantleLaunchJvmCommand, FlagsOfMajor23AndAbove) {
  // A provisioned JVM id, its home seeded in the Java-home memo.
  const ScopedEnv timeout("VANTLE_SERVER_TIMEOUT_MILLIS", std::nullopt);
  const Strings encoding{"-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8",
                         "-Dsun.stderr.encoding=UTF-8"};
  const Strings major{"--sun-misc-unsafe-memory-access=allow",
                      "--enable-native-access=ALL-UNNAMED"};
  // The ids cover a bare major and a full version above the limit of 23, where "23.0.1" must be
  // read as 23, and one major below it.
  for (const auto& [id, flags] : {std::pair<std::string, bool>{"zulu:25", true},
                                  {"temurin:23.0.1", true},
                                  {"temurin:21", false}}) {
    ScopedTempDir dir;
    const fylo::Path ws = workspaceWith(dir, id, "-Xss4m\n");
    std::filesystem::create_directories(dir.file("jdk"));
    std::filesystem::create_directories(dir.file("out/vantle-daemon/cache"));
    // The memo pairs a key that begins with the JVM id with the home directory. It has to sit
    // under the output directory that the call below names, or the seeded home would not be found.
    testing::writeFile(dir.file("out/vantle-daemon/cache/java-home"),
                       "[\"" + id + ":0.0.4-162-4be9be:\",\"" + dir.file("jdk") + "\"]");
    Strings got = VPL::vantleLaunchJvmCommand({}, {{"VANTLE_OUTPUT_DIR", dir.file("out")}}, ws, {});
    // Properties that other tests of this binary set are not this test's.
    std::erase_if(got, [](const std::string& a) { return a.starts_with("-DVANTLE_"); });
    Strings want{dir.file("jdk/bin/java")};
    want.insert(want.end(), encoding.begin(), encoding.end());
    if (flags) want.insert(want.end(), major.begin(), major.end());
    // The empty class path still yields its own empty argument after "-cp".
    want.insert(want.end(), {"-Xss4m", "-cp", ""});
    EXPECT_EQ(got, want) << id;
  }
}

// The whole change map is compared, so a variable that should be left to inheritance must be
// absent, not merely empty.
TEST(ChildEnvironment, AddedVariables) {
  // The blank in the path shows that the workspace root is passed without quoting.
  const fylo::Path ws("/w s");
  const auto exe = [] { return std::string("/bin/vantle"); };
  const struct {
    const char* what;
    VPL::Env env;
    fylo::EnvChanges want;
  } cases[] = {
      {"nothing set",
       {},
       {{"VANTLE_WORKSPACE_ROOT", "/w s"},
        {"VANTLE_ENABLE_STATIC_CHECKS", "true"},
        {"VANTLE_EXECUTABLE_PATH", "/bin/vantle"}}},
      {"executable path kept, JAVA_OPTS alone trimmed",
       {{"VANTLE_EXECUTABLE_PATH", "/other"}, {"JAVA_OPTS", "-Xmx2g"}},
       {{"VANTLE_WORKSPACE_ROOT", "/w s"},
        {"VANTLE_ENABLE_STATIC_CHECKS", "true"},
        {"JDK_JAVA_OPTIONS", "-Xmx2g"}}},
      {"both, JDK_JAVA_OPTIONS first",
       {{"VANTLE_EXECUTABLE_PATH", "/other"},
        {"JAVA_OPTS", " -Da "},
        {"JDK_JAVA_OPTIONS", "-Db\t"}},
       {{"VANTLE_WORKSPACE_ROOT", "/w s"},
        {"VANTLE_ENABLE_STATIC_CHECKS", "true"},
        {"JDK_JAVA_OPTIONS", "-Db\t  -Da"}}},
      {"blank options leave the inherited variable",
       {{"VANTLE_EXECUTABLE_PATH", "/other"}, {"JAVA_OPTS", "  "}, {"JDK_JAVA_OPTIONS", ""}},
       {{"VANTLE_WORKSPACE_ROOT", "/w s"}, {"VANTLE_ENABLE_STATIC_CHECKS", "true"}}},
  };
  // In the third case "-Db\t", the joining blank and " -Da " make "-Db\t  -Da": the outer blank
  // goes, while the tab and two blanks inside stay.
  for (const auto& c : cases) EXPECT_EQ(VPL::childEnvironment(ws, c.env, exe), c.want) << c.what;
  // The callback fails the test if it runs, which proves that a path already in the environment
  // spares the lookup.
  EXPECT_NO_THROW(VPL::childEnvironment(ws, {{"VANTLE_EXECUTABLE_PATH", "x"}}, [] {
    ADD_FAILURE() << "asked for the executable path";
    return std::string();
  }));
}

// Covers zero, a value that needs padding, and the largest 32-bit value, which fills all eight
// digits.
TEST(RunDirName, EightLowerCaseHexDigits) {
  EXPECT_EQ(VPL::runDirName(0), "00000000");
  EXPECT_EQ(VPL::runDirName(0xabc), "00000abc");
  EXPECT_EQ(VPL::runDirName(0xffffffffu), "ffffffff");
}

// Resolves the same link by another route, so the buffer's unused tail would show as a difference.
TEST(GetExecutablePath, TheRunningBinary) {
  EXPECT_EQ(VPL::getExecutablePath(), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace vantle::launcher
