// Writing files: a new file, writing over a file from an offset, appending.
// Files get the platform's default permissions. A file being written keeps
// the bytes written before a failure; nothing makes the write atomic (write a
// temporary file and `move` it with `atomic` for that).
#pragma once

#include <cstdint>

#include "fsproc/path.h"
#include "fsproc/source.h"

namespace fylo {

struct Write {
  struct Over {
    /// Writes `data` from byte `startOffset` on, creating the file if
    /// missing; with `truncateExisting` the old content goes first, without
    /// it the bytes beyond the new ones stay. A negative offset throws
    /// `IllegalArgumentException` before the file is touched.
    void operator()(const Path& path, const Source& data, std::int64_t startOffset = 0,
                    bool createParents = false, bool truncateExisting = true) const;
  };
  struct Append {
    /// Writes `data` at the end of the file, creating it if missing.
    void operator()(const Path& path, const Source& data, bool createParents) const;
  };

  /// Creates a new file holding `data`; anything already at the path (even a
  /// dangling link) throws `FileAlreadyExistsException` and stays unchanged.
  /// Every operation here makes the missing parents first with
  /// `createParents` (for the root, taking the parent throws
  /// `PathError::AbsolutePathOutsideRoot`); without it a missing directory
  /// throws `NoSuchFileException`. Failures of `data` propagate after the
  /// file is closed.
  void operator()(const Path& path, const Source& data, bool createParents = false) const;
  Over over{};
  Append append{};
};
inline constexpr Write write{};

}  // namespace fylo
