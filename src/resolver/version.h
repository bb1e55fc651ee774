// Version texts, their order, version constraints and how the constraints a
// module collects across the graph are reconciled into one version.
//
// The order: texts split into numbers and words at ".", "-", "_" and at
// digit/letter changes; build metadata after "+" is ignored; missing numbers
// count as zeros ("1.0" == "1.0.0"); the words order as
// dev < any other word < alpha=a < beta=b < rc=cr < snapshot < ga=final
// (= nothing) < sp=bin. The highest version wins a conflict (not the nearest).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::resolver {

/// A version text with its order.
class Version {
 public:
  explicit Version(std::string text);
  const std::string& text() const { return text_; }
  /// -1, 0 or 1.
  static int compare(const Version& a, const Version& b);
  friend bool operator<(const Version& a, const Version& b) { return compare(a, b) < 0; }
  friend bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }
  friend bool operator<=(const Version& a, const Version& b) { return compare(a, b) <= 0; }

  struct Item {
    enum class Kind { Min, Tag, Number, Max } kind;
    std::string text;  // digits without leading zeros for numbers, lower case for tags
    int level = 0;     // of a tag
  };

 private:
  std::string text_;
  std::vector<Item> items_;
};

/// An interval of versions; absent ends are unbounded.
struct VersionInterval {
  std::optional<Version> from;
  std::optional<Version> to;
  bool fromIncluded = false;
  bool toIncluded = false;
  bool contains(const Version& v) const;
  /// Whether the interval admits no version at all.
  bool empty() const;
  static VersionInterval all() { return {}; }
  /// The intersection of two intervals.
  static VersionInterval intersect(const VersionInterval& a, const VersionInterval& b);
  std::string text() const;
};

/// What a dependency asks of a version: a preferred version ("1.2"), an
/// interval ("[1.0,2.0)", "1.2.+"), or "latest.*" (any version, the highest).
struct VersionConstraint {
  std::string text;
  std::optional<Version> preferred;
  std::optional<VersionInterval> interval;
  bool latest = false;
  /// Parses a constraint; nothing when the text is no constraint at all
  /// (an interval with a malformed bound).
  static std::optional<VersionConstraint> parse(std::string_view text);
};

/// The reconciled constraint of one module, or nothing on a conflict:
/// intervals intersected (empty: conflict), preferred versions below the
/// intersection dropped, one above it a conflict; then the highest preferred
/// version, else the interval.
std::optional<VersionConstraint> reconcile(const std::vector<VersionConstraint>& constraints);

}  // namespace vantle::resolver
