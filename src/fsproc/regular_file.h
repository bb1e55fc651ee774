// Opening a file that must be a regular file, without ever blocking in the
// open: files named by outside input (a build file linked to a FIFO or a
// device) are refused instead of waited on or read without end.
#pragma once

#include "fsproc/fd.h"
#include "fsproc/path.h"

namespace fylo {

/// Opens `path` for reading, following links, and returns its descriptor
/// (owned, close-on-exec, blocking reads). The open itself never waits (a
/// FIFO without writer does not hold it). Throws the platform's file errors
/// naming the path (`NoSuchFileException`, `AccessDeniedException`, ...) and
/// `IOException` "PATH is not a regular file" for a directory, FIFO, device
/// or socket.
Fd openRegularFile(const Path& path);

}  // namespace fylo
