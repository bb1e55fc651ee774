/*
 * Checks on real files in a temporary directory that a configuration keeps what it has read and
 * shares it with its copies, and that a failed read is not kept. Both tests change the files
 * between two questions, so the answer shows whether the disk was read again.
 */
#include "launcher/workspace_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/config/output_layout.h"
#include "launcher/process_launcher.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedTempDir;
using Strings = std::vector<std::string>;

// What a run has read stays what it sees; a configuration made anew, or a
// question asked with a bare path, reads the files again.
TEST(WorkspaceConfig, ReadsEachSourceOnceAndCopiesShareIt) {
  ScopedTempDir dir;
  const fylo::Path ws(dir.path());
  testing::writeFile(dir.file(".vantle-opts"), "--a\n");
  testing::writeFile(dir.file("build.vantle"),
                     "//| vantle-jvm-opts: -Dh\n//| vantle-repositories: r\n"
                     "//| vantle-separate-bsp-output-dir: true\n");
  const WorkspaceConfig config(ws);
  // Copied before anything is read, so the copy can know the old values later only through state
  // shared with `config`.
  const WorkspaceConfig copy = config;
  EXPECT_EQ(config.values("vantle-opts"), Strings{"--a"});
  EXPECT_EQ(config.values("vantle-jvm-opts"), Strings{"-Dh"});

  testing::writeFile(dir.file(".vantle-opts"), "--b\n");
  std::filesystem::remove(dir.file("build.vantle"));
  EXPECT_EQ(copy.values("vantle-opts"), Strings{"--a"});
  // First asked after the header file is gone: the answer comes from the header kept when
  // `vantle-jvm-opts` was looked up, not from a kept value of this key.
  EXPECT_EQ(copy.values("vantle-repositories"), Strings{"r"});
  // The output layout asks the same header.
  EXPECT_EQ(internal::OutputDirectoryLayout::resolve(constants::OutFolderMode::Bsp,
                                                     config.rootHeader(), {})
                .outDir,
            ".bsp/out");
  EXPECT_EQ(WorkspaceConfig(ws).values("vantle-opts"), Strings{"--b"});
  EXPECT_EQ(VantleProcessLauncher::loadVantleConfig("vantle-repositories", ws), Strings{});
}

TEST(WorkspaceConfig, AFailureIsAskedAgain) {
  ScopedTempDir dir;
  // A directory in the options file's place passes the existence check, but reading its lines
  // throws.
  std::filesystem::create_directories(dir.file(".vantle-opts"));
  const WorkspaceConfig config(fylo::Path(dir.path()));
  EXPECT_ANY_THROW(config.values("vantle-opts"));
  std::filesystem::remove(dir.file(".vantle-opts"));
  testing::writeFile(dir.file(".vantle-opts"), "--c\n");
  EXPECT_EQ(config.values("vantle-opts"), Strings{"--c"});
}

}  // namespace
}  // namespace vantle::launcher
