// The number texts of the daemon directory's files (processId, socketPort,
// PID lock files), parsed whole the way the JVM parses them: an optional "+"
// or "-", then ASCII digits only, nothing around them, within the type's range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantle::client {

/// The signed 64-bit value of `text`, or nothing for any other text (blanks,
/// a line end, an empty text, overflow).
std::optional<std::int64_t> parseLong(std::string_view text);
/// The signed 32-bit value of `text`, or nothing.
std::optional<std::int32_t> parseInt(std::string_view text);

/// `text` without the characters of code 32 (space) or less at both ends.
std::string_view stripControl(std::string_view text);

}  // namespace vantle::client
