// Module versions as the resolver orders them, and version constraints
// (plain versions, intervals, "X+" ranges and latest.*). The order matches the
// JVM tools that share our caches, so both pick the same version.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::resolver {

/// A version text split into items. Separators ("." "-" "_") and
/// letter/digit changes split it; numbers compare numerically; text after a
/// "+" is build metadata and ignored; missing trailing items count as empty,
/// so "1.0" equals "1.0.0" and "1.0-rc1" is below "1.0". Words rank
/// dev < other words < alpha < beta < rc < snapshot < (nothing, ga, final) < sp;
/// "max", ".x", ".*" and ".+" are above everything, "min" below.
class Version {
 public:
  explicit Version(std::string_view text);

  /// The text the version was made from.
  const std::string& repr() const noexcept { return repr_; }

  friend std::strong_ordering operator<=>(const Version& a, const Version& b) noexcept;
  friend bool operator==(const Version& a, const Version& b) noexcept { return (a <=> b) == 0; }

  struct Item {
    enum class Kind { Min, Tag, Number, Max };
    Kind kind;
    std::string text;  // a number's digits without leading zeros, a word in lower case
    int level = 0;     // a word's rank
  };

 private:
  std::string repr_;
  std::vector<Item> items_;
};

/// The versions between two bounds; an absent bound is open-ended.
struct VersionInterval {
  std::optional<Version> from;
  std::optional<Version> to;
  bool fromIncluded = false;
  bool toIncluded = false;

  /// Every version.
  static VersionInterval all() { return {}; }
  bool contains(const Version& v) const noexcept;
  /// Whether some version can lie inside: the lower bound is below the upper
  /// one, or equal to it with both included.
  bool isValid() const noexcept;
};

/// A parsed constraint: a plain version (`preferred`) or an interval.
struct VersionConstraint {
  std::optional<Version> preferred;
  VersionInterval interval;
};

/// Reads a constraint: "[1,2)", "(,1.0]", "[1.0]" (of a union of intervals
/// the last counts), "1.2+" and "1.2.+" (= [1.2, 1.2.max]), "latest.release",
/// "latest.integration" and "latest.stable" (every version), or a plain
/// version. Nothing for text that is none of these (empty text, unbalanced
/// brackets, an interval that holds no version).
std::optional<VersionConstraint> parseVersionConstraint(std::string_view text);

}  // namespace vantle::resolver
