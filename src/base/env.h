// The seam for the process environment: the one place that reads `environ`
// or getenv, so that every other layer asks here and tests can see which
// variables a piece depends on.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::base {

/// The value of the environment variable `name`, or nothing when it is unset
/// (an empty value is a value).
std::optional<std::string> envVar(std::string_view name);

/// The whole process environment, by name. An entry without "=" is skipped;
/// of repeated names the first wins, as getenv sees it.
std::map<std::string, std::string> envMap();

}  // namespace vantle::base
