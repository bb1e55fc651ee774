#include "daemonapi/build_ctx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "fsproc/command_result.h"
#include "fsproc/proc.h"
#include "testsupport/test_support.h"

namespace vantle::api {
namespace {

// Writes the workspace root of a fresh process, or the error that computing
// it raised.
int workspaceRootRole(int, char**) {
  std::string out;
  try {
    out = BuildCtx::workspaceRoot().toString();
  } catch (const std::exception& e) {
    out = base::errorText(e);
  }
  return write(1, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}
const bool kRegistered = testing::registerChildRole("workspace-root", &workspaceRootRole);

TEST(BuildCtx, WorkspaceRootFromTheEnvironment) {
  ASSERT_TRUE(kRegistered);
  testing::ScopedTempDir dir;
  const fylo::Path w(dir.path());
  std::string climb;
  for (int i = 0; i <= w.segmentCount(); ++i) climb += "../";
  const struct {
    std::optional<std::string> value;
    std::string root;
  } cases[] = {
      {std::nullopt, w.toString()},
      {"sub", (w / "sub").toString()},
      {"/r", "/r"},
      {"/r/./s/..", "/r"},
      {"a/../b", (w / "b").toString()},
      {"", w.toString()},
      {climb,
       "fylo.PathError.AbsolutePathOutsideRoot: The path created has enough ..s that it would "
       "start outside the root directory"},
  };
  for (const auto& c : cases) {
    fylo::CallOptions options;
    options.cwd = w;
    options.env = fylo::EnvChanges{{"VANTLE_TEST_CHILD_ROLE", "workspace-root"},
                                   {"VANTLE_WORKSPACE_ROOT", c.value}};
    const fylo::CommandResult r = fylo::proc(testing::selfExecutable(), "--child").call(options);
    EXPECT_EQ(r.out().text(), c.root) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace vantle::api
