// The file operations of the daemon directory that fylo does not offer:
// files and a directory readable by their owner only (the daemon directory,
// the launch fingerprint and the daemon's output hold the user's JVM options,
// which can carry secrets), and the atomic steps of PID-lock creation.
#pragma once

#include <optional>
#include <string_view>

#include "fsproc/fd.h"
#include "fsproc/path.h"

namespace vantle::client {

/// Makes `dir` and its missing parents; the directory itself is readable by
/// its owner only (0700): made so, or, when this user's directory exists
/// with more rights, narrowed to it. A link to a directory is accepted as it
/// is. Throws the file errors of `fylo::makeDir.all`.
void makeOwnerOnlyDir(const fylo::Path& dir);

/// Writes `content` as the whole file, creating it or cutting off what was
/// there, and leaves it readable by its owner only (0600). Throws the
/// platform's file errors.
void writeOwnerOnlyFile(const fylo::Path& file, std::string_view content);

/// Creates `file` empty, or empties it, readable by its owner only: a
/// daemon's output file before a start redirects into it.
void emptyOwnerOnlyFile(const fylo::Path& file);

namespace detail {

enum class LinkResult { Linked, Exists, Unsupported };

/// Links `existing` under the new name `name`, which must not exist:
/// `Exists` when it does, `Unsupported` on a filesystem without hard links.
/// Other failures throw the platform's file errors.
LinkResult linkFile(const fylo::Path& existing, const fylo::Path& name);

/// A file in the directory `dir` holding `content`, readable by its owner
/// only, that no name reaches until `linkAnonymousFile` gives it one (the
/// platform's anonymous files). Nothing where the filesystem or the platform
/// has none, or when making it fails: the caller then takes the named way,
/// which reports the failure.
std::optional<fylo::Fd> writeAnonymousFile(const fylo::Path& dir, std::string_view content);

/// Links the anonymous `file` under the new name `name`, which must not
/// exist: `Linked`, or `Exists` when it does. Nothing on any other failure
/// (no /proc to name the file through, a filesystem without hard links).
std::optional<LinkResult> linkAnonymousFile(const fylo::Fd& file, const fylo::Path& name);

/// Renames `from` to `to` in one step, replacing `to`; false when `from` is
/// missing. Other failures throw the platform's file errors.
bool renameIfExists(const fylo::Path& from, const fylo::Path& to);

/// Creates `file` exclusively holding `content`; false when it exists.
bool createExclusive(const fylo::Path& file, std::string_view content);

}  // namespace detail

}  // namespace vantle::client
