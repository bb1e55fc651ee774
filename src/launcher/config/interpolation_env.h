// The variables that interpolation sees: the process environment and the
// workspace's own.
#pragma once

#include <string>

#include "fsproc/path.h"
#include "launcher/config/interpolate.h"

namespace vantle::internal {

/// The process environment plus PWD, PWD_URI, WORKSPACE (the workspace),
/// VANTLE_VERSION and VANTLE_BIN_PLATFORM, which replace variables of the
/// same name.
constants::VarMap envForInterpolation(const fylo::Path& workspace);

/// The workspace as a file URI: "file://", the path with every byte that a
/// URI path does not allow written "%XX", and "/" at the end for an existing
/// directory.
std::string fileUri(const std::string& path);

}  // namespace vantle::internal
