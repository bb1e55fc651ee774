// The output-directory mode of a run: the regular mode of command-line
// builds, or BSP, in which the build serves a BSP client.
#pragma once

#include <string>
#include <vector>

namespace vantle::constants {

enum class OutFolderMode { Regular = 0, Bsp = 1 };

/// Both modes, in ordinal order.
inline std::vector<OutFolderMode> values() { return {OutFolderMode::Regular, OutFolderMode::Bsp}; }

/// The mode's name in lower case ("regular", "bsp"): the form passed to the
/// daemon and to a run without daemon.
inline std::string asString(OutFolderMode mode) {
  return mode == OutFolderMode::Bsp ? "bsp" : "regular";
}

}  // namespace vantle::constants
