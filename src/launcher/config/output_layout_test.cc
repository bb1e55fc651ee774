/*
 * Checks the choice of output directories against real workspaces in temporary directories. A
 * table runs `resolve` over mode, build file and environment, and compares all three results. Two
 * further tests cover header errors and the mode names.
 */
#include "launcher/config/output_layout.h"

#include <gtest/gtest.h>

#include "daemonapi/vantle_exception.h"
#include "testsupport/test_support.h"

namespace vantle::internal {
namespace {

using constants::OutFolderMode;
using testing::ScopedTempDir;
using testing::writeFile;
using Layout = OutputDirectoryLayout;
using Env = Layout::Env;

constexpr const char* kSeparate = "//| vantle-separate-bsp-output-dir: true\n";
// A header that does not parse. A row that uses it and still succeeds shows that the header was
// not read, since reading it throws.
constexpr const char* kMalformed = "//|broken\n";

// Rows with the same header differ in their environment, which shows the precedence: the BSP
// directory variable first, then the opt-out, then the header key. The effective environment gains
// an entry only where the header supplies the directory.
TEST(OutputDirectoryLayout, Resolve) {
  const struct {
    const char* what;
    OutFolderMode mode;
    const char* buildFile;  // build.vantle, or nullptr for none
    Env env;
    Env effectiveEnv;
    const char* outDir;
    const char* regularOutDir;
  } cases[] = {
      {"regular default", OutFolderMode::Regular, kMalformed, {}, {}, "out", "out"},
      {"regular ignores BSP settings",
       OutFolderMode::Regular,
       kSeparate,
       {{"VANTLE_OUTPUT_DIR", "o"}, {"VANTLE_BSP_OUTPUT_DIR", "/tmp/b"}},
       {{"VANTLE_OUTPUT_DIR", "o"}, {"VANTLE_BSP_OUTPUT_DIR", "/tmp/b"}},
       "o",
       "o"},
      {"bsp from env, header not read",
       OutFolderMode::Bsp,
       kMalformed,
       {{"VANTLE_BSP_OUTPUT_DIR", "/tmp/b"}},
       {{"VANTLE_BSP_OUTPUT_DIR", "/tmp/b"}},
       "/tmp/b",
       "out"},
      {"bsp opt-out, header not read",
       OutFolderMode::Bsp,
       kMalformed,
       {{"VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR", "1"}},
       {{"VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR", "1"}},
       "out",
       "out"},
      {"bsp from header",
       OutFolderMode::Bsp,
       kSeparate,
       {{"VANTLE_OUTPUT_DIR", "o2"}},
       {{"VANTLE_OUTPUT_DIR", "o2"}, {"VANTLE_BSP_OUTPUT_DIR", ".bsp/out"}},
       ".bsp/out",
       "o2"},
      {"opt-out needs exactly 1",
       OutFolderMode::Bsp,
       kSeparate,
       {{"VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR", " 1"}},
       {{"VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR", " 1"}, {"VANTLE_BSP_OUTPUT_DIR", ".bsp/out"}},
       ".bsp/out",
       "out"},
      {"bsp without build file", OutFolderMode::Bsp, nullptr, {}, {}, "out", "out"},
      {"bsp header key false", OutFolderMode::Bsp, "//| a: 1\n", {}, {}, "out", "out"},
      {"empty texts count",
       OutFolderMode::Bsp,
       kSeparate,
       {{"VANTLE_OUTPUT_DIR", ""}, {"VANTLE_BSP_OUTPUT_DIR", ""}},
       {{"VANTLE_OUTPUT_DIR", ""}, {"VANTLE_BSP_OUTPUT_DIR", ""}},
       "",
       ""},
      {"env override beats opt-out",
       OutFolderMode::Bsp,
       kSeparate,
       {{"VANTLE_BSP_OUTPUT_DIR", "b"}, {"VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR", "1"}},
       {{"VANTLE_BSP_OUTPUT_DIR", "b"}, {"VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR", "1"}},
       "b",
       "out"},
  };
  for (const auto& c : cases) {
    // A new workspace for each row, so that a build file written for one row cannot decide the
    // next.
    ScopedTempDir ws;
    if (c.buildFile != nullptr) writeFile(ws.file("build.vantle"), c.buildFile);
    const Layout::Resolved r = Layout::resolve(c.mode, fylo::Path(ws.path()), c.env);
    // The row's label goes into the message, since the failing line is the same for all rows.
    EXPECT_EQ(r.effectiveEnv, c.effectiveEnv) << c.what;
    EXPECT_EQ(r.outDir, c.outDir) << c.what;
    EXPECT_EQ(r.regularOutDir, c.regularOutDir) << c.what;
  }
}

TEST(OutputDirectoryLayout, HeaderErrorsReachTheCaller) {
  ScopedTempDir ws;
  writeFile(ws.file("build.vantle"), kMalformed);
  // With an empty environment nothing is decided before the header, so BSP mode has to parse it
  // and the failure comes through.
  EXPECT_THROW(Layout::resolve(OutFolderMode::Bsp, fylo::Path(ws.path()), {}),
               api::daemon::VantleException);
  // The same broken workspace gives a result once the variable is set, because the lookup returns
  // before it asks the header.
  EXPECT_EQ(Layout::bspOutOverride(fylo::Path(ws.path()), {{"VANTLE_BSP_OUTPUT_DIR", "x"}}), "x");
}

TEST(OutFolderMode, NamesAndOrder) {
  // The order is part of the check: `Regular` has ordinal 0 and `Bsp` 1.
  EXPECT_EQ(constants::values(),
            (std::vector<OutFolderMode>{OutFolderMode::Regular, OutFolderMode::Bsp}));
  EXPECT_EQ(constants::asString(OutFolderMode::Regular), "regular");
  EXPECT_EQ(constants::asString(OutFolderMode::Bsp), "bsp");
}

}  // namespace
}  // namespace vantle::internal
