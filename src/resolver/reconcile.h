// How the version constraints that one module collects across the whole
// graph become one: the highest version wins (not the nearest one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "resolver/version.h"

namespace vantle::resolver {

/// The versions in both intervals.
VersionInterval intersect(const VersionInterval& a, const VersionInterval& b);

/// An interval as written: "[1.0,2.0)", "(,1.5]".
std::string intervalText(const VersionInterval& interval);

/// The reconciled constraint, or nothing on a conflict: the intervals are
/// intersected (an empty intersection is a conflict), preferred versions below
/// it are dropped and one above it is a conflict; the highest remaining
/// preferred version wins, else the interval stands (the highest available
/// version in it is taken later).
std::optional<VersionConstraint> reconcile(const std::vector<VersionConstraint>& constraints);

}  // namespace vantle::resolver
