// The whole content of a small file named by its path, read with plain
// system calls: for the lowest layers, which read a few system files before
// the file library above them is of use.
#pragma once

#include <optional>
#include <string>

namespace vantle::base {

/// The bytes of `path` up to its end; nothing when it cannot be opened or
/// read.
std::optional<std::string> readWholeFile(const char* path);

}  // namespace vantle::base
