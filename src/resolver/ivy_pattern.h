// Ivy path patterns: constants, `[variable]`s, `(optional groups)` dropped
// when a variable inside them has no value, and `${property}`s resolved when
// the pattern is parsed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantle::resolver {

/// A parsed pattern. Chunks are kept as a flat text with markers so that the
/// pattern compares and prints as what the user wrote.
class IvyPattern {
 public:
  struct Const {
    std::string text;
    friend bool operator==(const Const&, const Const&) = default;
  };
  struct Var {
    std::string name;
    friend bool operator==(const Var&, const Var&) = default;
  };
  struct Opt;
  using Chunk = std::variant<Const, Var, Opt>;
  struct Opt {
    std::vector<Chunk> chunks;
    friend bool operator==(const Opt&, const Opt&);
  };

  /// Parses `text`; `${prop}` without a value in `properties` fails with
  /// "Property(ies) not found: a, b". `[defaultPattern]` expands to
  /// `kDefaultPattern`. An unbalanced `[` or `(` ends the pattern there.
  static std::variant<IvyPattern, std::string> parse(
      std::string_view text, const std::map<std::string, std::string>& properties = {});

  /// The text before the first variable or optional group.
  std::string constantPrefix() const;
  /// The pattern with every variable given a value; optional groups with a
  /// missing variable are dropped. Nothing when a variable outside any group
  /// has no value.
  std::optional<std::string> substitute(const std::map<std::string, std::string>& vars) const;
  /// The pattern as text.
  std::string text() const;

  const std::vector<Chunk>& chunks() const { return chunks_; }
  friend bool operator==(const IvyPattern&, const IvyPattern&) = default;

 private:
  std::vector<Chunk> chunks_;
};

/// Ivy's usual layout below a repository root.
inline constexpr std::string_view kDefaultIvyPattern =
    "[organisation]/[module]/(scala_[scalaVersion]/)(sbt_[sbtVersion]/)[revision]/[type]s/"
    "[artifact](-[classifier]).[ext]";

}  // namespace vantle::resolver
