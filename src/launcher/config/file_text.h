// Whole-file reads for the configuration layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantle::internal {

/// The bytes of the file at `path`; throws the file-system error kind of the
/// failure (`NoSuchFileException` for a missing file, ...).
std::string readFileBytes(const std::string& path);

/// The lines of `text`, split at "\n", "\r\n" or "\r", without the line
/// ends; a final line end adds no empty last line.
std::vector<std::string> splitLines(std::string_view text);

/// The lines of the file at `path`, decoded strictly as UTF-8; throws the
/// file-system error kind, or `MalformedInputException` for bytes that are
/// not UTF-8.
std::vector<std::string> readFileLines(const std::string& path);

/// Whether a file or directory exists at `path`, following links.
bool pathExists(const std::string& path) noexcept;

}  // namespace vantle::internal
