/*
 * Runs the launcher's configuration lookups against small workspaces written to temporary
 * directories. A test writes its option files or build headers, sets or passes the environment
 * variables it depends on, then compares the values returned or the error text. Most lookups take
 * the workspace path directly, so a test needs no launcher object. The Java home case writes its
 * memo file before the lookup, as that is where the answer must come from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "launcher/memo.h"
#include "launcher/process_launcher.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;
using Strings = std::vector<std::string>;
using VPL = VantleProcessLauncher;

// A workspace holding the given files (relative name, content).
using Files = std::vector<std::pair<std::string, std::string>>;
// Holds the temporary directory itself, so tests keep the object in a local variable for as long
// as they use its path.
struct Workspace {
  ScopedTempDir dir;
  explicit Workspace(const Files& files = {}) {
    for (const auto& [name, content] : files) {
      // Names such as ".config/vantle-jvm-opts" contain a directory, which must exist before the
      // file is written.
      std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
      testing::writeFile(dir.file(name), content);
    }
  }
  fylo::Path path() const { return fylo::Path(dir.path()); }
};

TEST(LoadVantleConfig, SourcesInOrder) {
  // Set before any case runs, because ${LOOKUP_VAR} is replaced while the configuration is loaded,
  // in options files and in headers alike.
  const ScopedEnv var("LOOKUP_VAR", "v");
  // Cases with two files show which source wins. An options file that holds only a comment still
  // counts as present: it gives an empty list and hides the value in the YAML file.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    Strings want;
  } cases[] = {
      {"nothing configured", {}, {}},
      {"options file, blanks kept, comments and blank lines skipped",
       {{".vantle-jvm-opts", "  -Xmx1g \n\n  # note\n-Da=${LOOKUP_VAR}\n"}},
       {"  -Xmx1g ", "-Da=v"}},
      {"options file wins even when empty",
       {{".vantle-jvm-opts", "# none\n"}, {"build.vantle.yaml", "vantle-jvm-opts: -Xss1m\n"}},
       {}},
      {"options file wins over .config",
       {{".vantle-jvm-opts", "-Da\n"}, {".config/vantle-jvm-opts", "-Db\n"}},
       {"-Da"}},
      {".config without a dot", {{".config/vantle-jvm-opts", "-Db\n"}}, {"-Db"}},
      {".config with a dot is ignored", {{".config/.vantle-jvm-opts", "-Db\n"}}, {}},
      {"yaml header, one text", {{"build.vantle.yaml", "vantle-jvm-opts: -Xss1m\n"}}, {"-Xss1m"}},
      {"build.vantle header, a list in order",
       {{"build.vantle", "//| vantle-jvm-opts: [\"-Db=${LOOKUP_VAR}\", -Da]\nrest\n"}},
       {"-Db=v", "-Da"}},
      {"yaml file before build.vantle",
       {{"build.vantle.yaml", "vantle-jvm-opts: -Dy\n"},
        {"build.vantle", "//| vantle-jvm-opts: -Dv\n"}},
       {"-Dy"}},
      {"header without the key", {{"build.vantle", "//| other: 1\n"}}, {}},
  };
  for (const auto& c : cases) {
    const Workspace ws(c.files);
    // A new workspace for each case keeps the files of one from being found by the next.
    EXPECT_EQ(VPL::loadVantleConfig("vantle-jvm-opts", ws.path()), c.want) << c.what;
  }
}

TEST(LoadVantleConfig, Failures) {
  // Removes the variable even if the machine running the tests has it, as the cases need it to be
  // missing.
  const ScopedEnv unset("LOOKUP_MISSING", std::nullopt);
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* want;
  } cases[] = {
      {"options file",
       {{".vantle-opts", "${LOOKUP_MISSING}\n"}},
       "java.lang.IllegalArgumentException: Cannot interpolate missing env var 'LOOKUP_MISSING'"},
      {"header",
       {{"build.vantle.yaml", "vantle-opts: ${LOOKUP_MISSING}\n"}},
       "java.lang.IllegalArgumentException: Cannot interpolate missing env var 'LOOKUP_MISSING'"},
  };
  for (const auto& c : cases) {
    const Workspace ws(c.files);
    EXPECT_EQ(testing::errorOf([&] { VPL::loadVantleConfig("vantle-opts", ws.path()); }), c.want)
        << c.what;
  }
  // The list is never closed, so the header is not valid YAML. Only the start of the message is
  // compared, since the rest depends on the parser's wording.
  const Workspace broken(Files{{"build.vantle.yaml", "vantle-opts: [a\n"}});
  EXPECT_TRUE(testing::errorOf([&] {
                VPL::loadVantleConfig("vantle-opts", broken.path());
              }).starts_with("vantle.api.daemon.VantleException: Failed parsing build header: "));
}

// The header is read once for all keys, and again once the file changed:
// rewritten with another size, or replaced by a file of the same size.
TEST(LoadVantleConfig, AChangedBuildHeaderIsReadAgain) {
  const Workspace ws(Files{{"build.vantle", "//| vantle-jvm-opts: -Da\n//| vantle-opts: x\n"}});
  const std::string file = ws.dir.file("build.vantle");
  EXPECT_EQ(VPL::loadVantleConfig("vantle-jvm-opts", ws.path()), Strings{"-Da"});
  // Asks for a second key while the file is unchanged; both keys must come from the same header.
  EXPECT_EQ(VPL::loadVantleConfig("vantle-opts", ws.path()), Strings{"x"});
  // The file shrinks from 44 bytes to 26, so its size alone shows the change.
  testing::writeFile(file, "//| vantle-jvm-opts: -Dbb\n");
  EXPECT_EQ(VPL::loadVantleConfig("vantle-jvm-opts", ws.path()), Strings{"-Dbb"});
  // The new text is again 26 bytes long. Writing it beside the old file and renaming it puts a
  // different file under the same name, a change that the size cannot show.
  testing::writeFile(file + ".new", "//| vantle-jvm-opts: -Dcc\n");
  std::filesystem::rename(file + ".new", file);
  EXPECT_EQ(VPL::loadVantleConfig("vantle-jvm-opts", ws.path()), Strings{"-Dcc"});
}

TEST(ComputeJvmOpts, ConfigThenJavaOptsThenJdkJavaOptions) {
  const Workspace ws(Files{{".vantle-jvm-opts", "-Dfile=1\n"}});
  // The quotes around a b keep the space inside one word and are then dropped. In the second
  // variable the leading tab is skipped and the escaped quote survives, giving -Dj=q" with a
  // single quote mark at the end.
  EXPECT_EQ(VPL::computeJvmOpts(ws.path(), {{"JAVA_OPTS", "-Dx='a b' -Xmx2g"},
                                            {"JDK_JAVA_OPTIONS", "\t-Dj=\"q\\\"\""}}),
            (Strings{"-Dfile=1", "-Dx=a b", "-Xmx2g", "-Dj=q\""}));
  EXPECT_EQ(VPL::computeJvmOpts(ws.path(), {}), Strings{"-Dfile=1"});
  EXPECT_TRUE(testing::errorOf([&] {
                // An unclosed quote is an error rather than a word that runs to the end.
                VPL::computeJvmOpts(ws.path(), {{"JAVA_OPTS", "'open"}});
              }).starts_with("java.lang.IllegalArgumentException: Failed to parse shell args: "));
}

TEST(JvmMajor, OfIds) {
  // The ids cover the edges of the parsing: a sign is accepted, 2147483648 is one too large,
  // "a:b:17.0" uses the last piece, and "a:.5" has nothing before its dot.
  const struct {
    const char* id;
    std::optional<std::int32_t> want;
  } cases[] = {
      {"system", std::nullopt},
      {"zulu:25", 25},
      {"temurin:23.0.1", 23},
      {"21", 21},
      {"zulu:1.8", 1},
      {"zulu:", std::nullopt},
      {"", std::nullopt},
      {":", std::nullopt},
      {"zulu:x", std::nullopt},
      {"a:+17", 17},
      {"a:-3", -3},
      {"a:2147483648", std::nullopt},
      {"a:b:17.0", 17},
      {"a:.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VPL::jvmMajorOf(c.id), c.want) << c.id;
}

TEST(ResolvedJvmMajor, FirstConfiguredValueOrTheDefault) {
  // The file lists two versions; the first line decides, so the result is 21 and not 25.
  const Workspace two(Files{{".vantle-jvm-version", "temurin:21\nzulu:25\n"}});
  EXPECT_EQ(VPL::resolvedJvmMajor(two.path()), 21);
  const Workspace none;
  // Fixes the built-in default, so a new default version means changing both this line and the
  // next.
  EXPECT_EQ(VPL::jvmId(none.path()), "zulu:25");
  EXPECT_EQ(VPL::resolvedJvmMajor(none.path()), 25);
}

TEST(JavaHome, SystemGivesNoHomeAndPlainJava) {
  const Workspace ws(Files{{".vantle-jvm-version", "system\n"}});
  EXPECT_EQ(VPL::javaHome({}, ws.path(), {}), std::nullopt);
  // No home means the plain command name, whatever the platform.
  EXPECT_EQ(VPL::javaExe({}, ws.path(), {}), "java");
}

TEST(JavaHome, ProvisionedHomeFromTheMemoOfTheRegularOutputDir) {
  // The java file is empty because the test only compares paths and never starts it.
  const Workspace ws(Files{{".vantle-jvm-version", "temurin:17\n"},
                           {".vantle-jvm-index-version", "9.9\n"},
                           {"jdk/bin/java", ""}});
  const std::string out = ws.dir.file("o");
  const fylo::Path home(ws.dir.file("jdk"));
  // The memo's key joins the JVM id, the index version and the repositories with colons. The calls
  // below pass r2 before r1, yet must match r1:r2, so the order of repositories makes no
  // difference. A change to the key format has to be repeated in this text.
  writeFileAtomically(cacheDir(out) / kJavaHomeMemo,
                      "[\"temurin:17:9.9:r1:r2\",\"" + home.toString() + "\"]");
  // Points the output directory at the place where the memo was just written; otherwise the lookup
  // would not find it.
  const VPL::Env env{{"VANTLE_OUTPUT_DIR", out}};
  EXPECT_EQ(VPL::javaHome(env, ws.path(), {"r2", "r1"}), home);
  EXPECT_EQ(VPL::javaExe(env, ws.path(), {"r2", "r1"}), home.toString() + "/bin/java");
}

TEST(VantleServerTimeout, TheVariableUnchanged) {
  {
    // A word that is not a number shows that the value is passed on unparsed. The inner block ends
    // this setting before the variable is removed below.
    const ScopedEnv set("VANTLE_SERVER_TIMEOUT_MILLIS", "soon");
    EXPECT_EQ(VPL::vantleServerTimeout(), "soon");
  }
  const ScopedEnv unset("VANTLE_SERVER_TIMEOUT_MILLIS", std::nullopt);
  // An unset variable gives no value, as opposed to an empty text.
  EXPECT_EQ(VPL::vantleServerTimeout(), std::nullopt);
}

}  // namespace
}  // namespace vantle::launcher
