/*
 * Builds the variable map for interpolation by laying the workspace's and the build's values over
 * the process environment, with the workspace also encoded as a file URI.
 */
#include "launcher/config/interpolation_env.h"

#include <cctype>
#include <cstdio>

#include "base/env.h"
#include "fsproc/files.h"
#include "launcher/config/build_info.h"

namespace vantle::internal {

std::string fileUri(const std::string& path) {
  static constexpr std::string_view kAllowed = "-_.!~*'():@&=+$,;/";
  std::string out = "file://";
  for (const char c : path) {
    // A plain char may be negative, which `isalnum` does not accept and "%02X" would print with
    // more than two digits.
    const auto byte = static_cast<unsigned char>(c);
    if ((std::isalnum(byte) != 0 && byte < 0x80) || kAllowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", byte);
      out += buf;
    }
  }
  if (out.back() != '/' && fylo::isDir(fylo::Path(path))) out += '/';
  return out;
}

constants::VarMap envForInterpolation(const fylo::Path& workspacePath) {
  const std::string workspace = workspacePath.toString();
  constants::VarMap vars = base::envMap();
  vars["PWD"] = workspace;
  vars["PWD_URI"] = fileUri(workspace);
  vars["WORKSPACE"] = workspace;
  vars["VANTLE_VERSION"] = constants::BuildInfo::vantleVersion;
  vars["VANTLE_BIN_PLATFORM"] = constants::BuildInfo::vantleBinPlatform;
  return vars;
}

}  // namespace vantle::internal
