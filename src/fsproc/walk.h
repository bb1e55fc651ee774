// Lazy depth-first walks over a directory tree. Creating a walk only checks
// the target; each run lists the tree anew and hands every entry to the
// consumer, which answers Continue or End.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "fsproc/generator.h"
#include "fsproc/path.h"
#include "fsproc/stat_info.h"

namespace fylo {

/// How a walk goes through the tree.
struct WalkOptions {
  /// Follow links to directories (a link back to a directory already open on
  /// the way down is skipped); otherwise links are delivered as `SymLink`.
  bool followLinks = false;
  /// Entries of the target are at depth 1; a directory at the limit is
  /// delivered like a file, never listed. Below 1 the first entry fails with
  /// `IllegalArgumentException` ("'maxDepth' is negative").
  std::int32_t maxDepth = std::numeric_limits<std::int32_t>::max();
  /// Deliver the target itself too (first in pre-order, last in post-order).
  bool includeTarget = false;
};

using WalkItem = std::pair<Path, StatInfo>;
/// Answers true for entries to leave out (with their contents); an empty
/// function leaves out nothing.
using WalkAttrsSkip = std::function<bool(const Path&, const StatInfo&)>;
using WalkSkip = std::function<bool(const Path&)>;

/// `walk.stream(...)` and `walk.stream.attrs(...)`.
struct WalkFunctions {
  struct Stream {
    struct Attrs {
      /// A walk delivering each entry with its metadata: directories after
      /// their contents unless `preOrder`. Calls the scoped checker's `onRead`
      /// on the target, then throws `NoSuchFileException` (message: the
      /// target's text) when the target does not exist (a dangling link
      /// exists unless links are followed). A run fails with the platform's
      /// file error when the target cannot be listed; entries below it that
      /// vanish or cannot be read or opened are skipped in silence.
      strevo::Generator<WalkItem> operator()(const Path& path, WalkAttrsSkip skip, bool preOrder,
                                             WalkOptions options = {}) const;
    } attrs;

    /// `attrs` with the paths alone.
    strevo::Generator<Path> operator()(const Path& path, WalkSkip skip, bool preOrder,
                                       WalkOptions options = {}) const;
  } stream;
};

/// The walks: `fylo::walk.stream(dir, {}, true)`.
inline constexpr WalkFunctions walk{};

}  // namespace fylo
