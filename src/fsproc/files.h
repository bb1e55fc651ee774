// One-call operations on files and directories named by absolute paths:
// existence and type tests, size, creating a directory with its parents,
// moving and removing. Each is a function object, so it can be passed around
// as a function of its arguments. Platform failures are raised as the error
// kinds of base/error.h naming the path; nothing is retried or wrapped.
#pragma once

#include <cstdint>

#include "fsproc/path.h"

namespace fylo {

struct Exists {
  /// Whether something exists at the path, following symbolic links (a link
  /// whose target is missing gives false). Never fails.
  bool operator()(const Path& path) const;
};
inline constexpr Exists exists{};

struct IsDir {
  /// Whether the path is a directory, following symbolic links. Never fails.
  bool operator()(const Path& path) const;
};
inline constexpr IsDir isDir{};

struct IsLink {
  /// Whether the path itself is a symbolic link. Never fails.
  bool operator()(const Path& path) const;
};
inline constexpr IsLink isLink{};

struct Size {
  /// The file's length in bytes, following symbolic links. A missing file
  /// throws `NoSuchFileException`.
  std::int64_t operator()(const Path& path) const;
};
inline constexpr Size size{};

struct MakeDir {
  struct All {
    /// Makes the directory and every missing parent, from the top down. An
    /// existing directory is no error; with `acceptDirLink`, neither is a
    /// link to a directory. Any other entry at the path throws
    /// `FileAlreadyExistsException`.
    void operator()(const Path& path, bool acceptDirLink = true) const;
  };
  All all{};
};
inline constexpr MakeDir makeDir{};

struct Move {
  /// Moves a file, link or directory. With `createParents`, the parents of
  /// `to` are made first. A `to` inside `from` (or equal to it) throws
  /// `IllegalArgumentException` ("requirement failed: Can't move a directory
  /// into itself: TO is inside FROM"). Without `overwrite` an existing `to`
  /// throws `FileAlreadyExistsException` (checked by the move itself, so no
  /// other writer can slip in between); with it, `to` is replaced unless it is
  /// a non-empty directory. With `atomic` the move is one rename or throws
  /// `AtomicMoveNotSupportedException`; without it a move across
  /// filesystems copies a file or link, or recreates an empty directory, and
  /// removes the original (a non-empty directory throws
  /// `DirectoryNotEmptyException`).
  void operator()(const Path& from, const Path& to, bool overwrite = false, bool atomic = false,
                  bool createParents = false) const;
};
inline constexpr Move move{};

struct Remove {
  struct All {
    /// Removes a file, a link, or a directory with everything below it,
    /// children before their directory, never following links. A missing
    /// path is no error; the root throws `IllegalArgumentException`
    /// ("requirement failed: Cannot remove a root directory: /"). Without
    /// `ignoreFailures` the first entry that cannot be removed ends the
    /// operation with its error; with it, such entries are skipped.
    void operator()(const Path& path, bool ignoreFailures = false) const;
  };

  /// Removes one file, link (never its target) or empty directory; returns
  /// whether an entry was removed. A missing entry throws
  /// `NoSuchFileException` with `mustExist`; a non-empty directory throws
  /// `DirectoryNotEmptyException`.
  bool operator()(const Path& path, bool mustExist = false) const;
  All all{};
};
inline constexpr Remove remove{};

}  // namespace fylo
