// The build header of a root build file: the whole of a ".yaml" file, or the
// leading "//|" lines of "build.vantle"; and the positioned error block that
// misplaced or malformed header lines are reported with.
#pragma once

#include <cstddef>
#include <string>

namespace vantle::constants {

/// The header text of the root build file at `path` (a platform path); `fileName`
/// is the name shown in messages (callers pass the path's last element).
/// A path whose last element ends in ".yaml" gives the whole file. Otherwise the
/// header lines ("//|" alone or "//| " and content) at the top of the file,
/// after an optional first "#!" line, give their contents joined with "\n".
/// Throws `VantleException` with an error block for a header line that is
/// malformed, not at the start, or in a file not named "build.*"; a file that
/// cannot be read or is not valid UTF-8 throws `RuntimeException` whose cause
/// is the input/output error.
std::string readBuildHeader(const std::string& path, const std::string& fileName);

/// The four-line error block: "[error] FILE:LINE:COLUMN", the line, a caret
/// under the column, the message; each line ends with "\n".
std::string formatError(const std::string& fileName, long line, long column,
                        const std::string& lineText, const std::string& message);

/// Throws `VantleException` with the error block of the line at zero-based
/// position `linePos`, column 1.
[[noreturn]] void throwBuildHeaderError(const std::string& fileName, std::size_t linePos,
                                        const std::string& lineText, const std::string& message);

}  // namespace vantle::constants
