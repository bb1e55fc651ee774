// The output-directory mode of a run: the regular mode of command-line
// builds, or BSP, in which the build serves a BSP client.
#pragma once

#include <string>
#include <vector>

namespace vantle::constants {

enum class OutFolderMode { REGULAR = 0, BSP = 1 };

/// Both modes, in ordinal order.
inline std::vector<OutFolderMode> values() { return {OutFolderMode::REGULAR, OutFolderMode::BSP}; }

/// The mode's name in lower case ("regular", "bsp"): the form passed to the
/// daemon and to a run without daemon.
inline std::string asString(OutFolderMode mode) {
  return mode == OutFolderMode::BSP ? "bsp" : "regular";
}

}  // namespace vantle::constants
