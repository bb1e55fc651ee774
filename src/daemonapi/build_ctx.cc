#include "daemonapi/build_ctx.h"

#include "base/env.h"
#include "base/lazy.h"
#include "fsproc/package.h"

namespace vantle::api {

const fylo::Path& BuildCtx::workspaceRoot() {
  static const base::Lazy<fylo::Path> root([] {
    const std::optional<std::string> env = base::envVar("VANTLE_WORKSPACE_ROOT");
    return env ? fylo::Path(std::string_view(*env), fylo::pwd()) : fylo::pwd();
  });
  return root.get();
}

}  // namespace vantle::api
