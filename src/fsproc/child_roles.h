// Child roles of the fsproc test binary: the binary re-run as a child with
// VANTLE_TEST_CHILD_ROLE naming one of these.
#pragma once

#include <string>
#include <vector>

namespace fylo::testroles {

/// The variable whose value selects the role of a re-run test binary.
inline constexpr const char* kRoleVariable = "VANTLE_TEST_CHILD_ROLE";

/// The command that re-runs this test binary with `args` for its role.
std::vector<std::string> command(const std::vector<std::string>& args = {});

}  // namespace fylo::testroles
