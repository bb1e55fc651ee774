#include "daemonapi/build_ctx.h"

#include <cstdlib>

#include "base/lazy.h"
#include "fsproc/package.h"

namespace vantle::api {

const fylo::Path& BuildCtx::workspaceRoot() {
  static const base::Lazy<fylo::Path> root([] {
    const char* env = std::getenv("VANTLE_WORKSPACE_ROOT");
    return env != nullptr ? fylo::Path(std::string_view(env), fylo::pwd()) : fylo::pwd();
  });
  return root.get();
}

}  // namespace vantle::api
