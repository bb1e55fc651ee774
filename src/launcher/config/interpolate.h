// Interpolation of variables into configuration values: `$NAME`, `${NAME}`,
// and `$$` or `${$}` for a literal dollar sign. Options files and build
// header values go through the same function.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vantle::constants {

/// Variables by name, as the interpolation reads them.
using VarMap = std::map<std::string, std::string>;

/// `text` with every reference replaced: a name (an upper-case ASCII letter or
/// "_", then upper-case letters, digits and "_") in braces or bare, or a single
/// "$" in braces or bare. A known name gives its value as literal text; a name
/// that `vars` lacks gives what `onMissing(name)` returns. Anything else is
/// copied unchanged.
std::string interpolateEnvVars(std::string_view text, const VarMap& vars,
                               const std::function<std::string(const std::string&)>& onMissing);

/// As above; a missing variable throws `IllegalArgumentException` "Cannot
/// interpolate missing env var 'NAME'" and no partial result is returned.
std::string interpolateEnvVars(std::string_view text, const VarMap& vars);

}  // namespace vantle::constants
