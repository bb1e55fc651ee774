// Two services of the launcher client: the system properties that count as
// set by the user, and the reading of options files (one configuration value
// per line).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fsproc/path.h"
#include "launcher/config/interpolate.h"

namespace vantle::client {

/// The system properties whose first name segment (the text before the first
/// ".", or the whole name) is none of "user", "jdk", "file", "java", "os",
/// "sun", "native", "line", "path". Reads the table on every call; never fails.
std::map<std::string, std::string> getUserSetProperties();

/// The values of the options file `file`: its lines, except those that are
/// blank or whose first non-blank character is "#", each interpolated with
/// `vars`, in file order. A missing file gives the empty list. An unreadable
/// or non-UTF-8 file throws its input/output error; a missing variable throws
/// `IllegalArgumentException` and no value is returned.
std::vector<std::string> readOptsFileLines(const fylo::Path& file, const constants::VarMap& vars);

/// The value lines of the options file `file` as written, not interpolated:
/// its lines except the blank ones and the comments, in file order. The file
/// is read without a test of its existence first; read failures throw as in
/// `readOptsFileLines`, a missing file `NoSuchFileException`.
std::vector<std::string> readOptsFileValues(const fylo::Path& file);

}  // namespace vantle::client
