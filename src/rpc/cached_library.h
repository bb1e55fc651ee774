// The file operations of the terminal-library loader that go below the path
// layer: opening a cached library only when it can be trusted, and writing
// the extracted library into a new file with fixed permissions.
#pragma once

#include <string>
#include <string_view>

#include "fsproc/fd.h"
#include "fsproc/path.h"

namespace vantle::launcher {

/// What lies at the library file's path.
enum class CachedLibraryState {
  Missing,    // nothing there
  Untrusted,  // something that must not be loaded (see `openCachedLibrary`)
  Trusted,    // the launcher's own library, opened
};

/// A cached library as found, with its open descriptor when trusted.
struct CachedLibrary {
  CachedLibraryState state = CachedLibraryState::Missing;
  fylo::Fd fd;
};

/// Opens `file` without following a link and accepts it only when it is a
/// regular file owned by the effective user, writable by nobody else, and
/// holding exactly `expected`. Loading the open descriptor afterwards loads
/// the very file that was checked, whatever happens at the path meanwhile.
/// Anything there that cannot be opened or read counts as untrusted. Never
/// fails.
CachedLibrary openCachedLibrary(const fylo::Path& file, std::string_view expected);

/// A path that names the open descriptor's file, for the dynamic loader.
std::string descriptorPath(const fylo::Fd& fd);

/// Creates `file`, which must not exist (not even as a link), with mode 0755
/// (less the umask) and writes `bytes` into it. Throws
/// `FileAlreadyExistsException` and the other file errors with the path.
void writeNewFile(const fylo::Path& file, std::string_view bytes);

}  // namespace vantle::launcher
