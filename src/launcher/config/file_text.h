// Whole-file reads for the configuration layer.
#pragma once

#include <string>

namespace vantle::internal {

/// The bytes of the file at `path`; throws the file-system error kind of the
/// failure (`NoSuchFileException` for a missing file, ...).
std::string readFileBytes(const std::string& path);

/// Whether a file or directory exists at `path`, following links.
bool pathExists(const std::string& path) noexcept;

}  // namespace vantle::internal
