// What is global to a whole build: the workspace root, the project directory
// (VANTLE_WORKSPACE_ROOT resolved against the working directory, else the
// working directory).
#pragma once

#include "fsproc/path.h"

namespace vantle::api {

struct BuildCtx {
  /// The workspace root, computed on first use and then fixed; safe under
  /// concurrent first use. A value that is not a valid path throws its path
  /// error to the caller (and is computed again on the next use).
  static const fylo::Path& workspaceRoot();
};

}  // namespace vantle::api
